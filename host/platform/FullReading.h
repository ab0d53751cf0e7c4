// A stored keyinfo.xml read in full by the platform's XML parser
// (XmlLite), as the host's own account of what the document says, to set
// beside what the module's readers took from it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
    std::vector<DocumentKey> keys;  // in document order
};

// Documents up to this size are read; a key server's are a few kilobytes.
constexpr std::size_t kLargestFullReading = 16 * 1024 * 1024;

// The document's bytes as the host took them.
FullReading ReadDocumentBytes(const std::string& bytes);
// What TakeDocument gave: its bytes read in full, or why they were not taken.
FullReading ReadTakenDocument(const TakenDocument& taken);
// The document at `path` (UTF-8), taken as TakeDocument does.
FullReading ReadFullDocument(const std::string& path);

}  // namespace diag
