// A stored keyinfo.xml read in full by the system's XML parser
// (XmlLite), as the host's own account of what the document says, to set
// beside what the module's readers took from it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "DocumentEncoding.h"
#include "DocumentHold.h"

namespace diag {

// One KeyDetails element, its values whole (UTF-8).
struct DocumentKey {
    std::string keyType;
    std::string serialNumber;
    std::string hardLimit;
    std::string licenseInUse;
    std::string partNumber;
    // Byte offsets in the file where the element begins and just behind its
    // "</KeyDetails>", as the readers search for the tags; 0 when the
    // literal tags do not pair with the elements (comments, odd spelling).
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct FullReading {
    bool read = false;
    std::string failure;  // why it was not read (not there, too large, not well-formed)
    bool cut = false;       // not read because the document ends before its root element closes
    std::size_t size = 0;   // the document's bytes, when it could be read
    bool hasServerVersion = false;
    std::string serverVersion;
    // The text's encoding, by its byte order mark or its declaration: a
    // Windows code page (65001 UTF-8, 1200 and 1201 UTF-16, 28591
    // ISO-8859-1, 1252, 20127 US-ASCII), 0 when it declares none or one the
    // host does not know; known whether the document was read or not.
    unsigned codePage = 0;
    std::string declaredEncoding;  // the declaration's name, as written; empty: none
    // Why it is not a key document ("an HTML page", ...); empty: it may be one.
    std::string notKeyDocument;
    // Where a second HTTP answer begins in the bytes (a server that sent two
    // answers on one connection, stored as one document); npos: none.
    std::size_t secondAnswerAt = std::string::npos;
    std::size_t keyCount = 0;       // every KeyDetails element, kept or not
    std::vector<DocumentKey> keys;  // in document order, the first kMostKeptKeys
};

// The values of the first this many keys are kept, and the host lists no
// more than these; the rest are counted. A real document holds a few keys,
// a hostile one of 16 MiB some 370,000.
constexpr std::size_t kMostKeptKeys = 1000;

// Documents up to this size are read; a key server's are a few kilobytes.
constexpr std::size_t kLargestFullReading = 16 * 1024 * 1024;

// The document's bytes as the host took them.
FullReading ReadDocumentBytes(const std::string& bytes);
// What TakeDocument gave: its bytes read in full, or why they were not taken.
FullReading ReadTakenDocument(const TakenDocument& taken);
// The document at `path` (UTF-8), taken as TakeDocument does.
FullReading ReadFullDocument(const std::string& path);

}  // namespace diag
