// A stored keyinfo.xml read in full by the platform's XML parser
// (XmlLite), as the host's own account of what the document says, to set
// beside what the module's readers took from it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
    std::size_t keyCount = 0;       // every KeyDetails element, kept or not
    std::vector<DocumentKey> keys;  // in document order, the first kMostKeptKeys
};

// The values of the first this many keys are kept, and the host lists no
// more than these; the rest are counted. A real document holds a few keys,
// a hostile one of 16 MiB some 370,000.
constexpr std::size_t kMostKeptKeys = 1000;

// Documents up to this size are read; a key server's are a few kilobytes.
constexpr std::size_t kLargestFullReading = 16 * 1024 * 1024;

// `path` in UTF-8.
FullReading ReadFullDocument(const std::string& path);

}  // namespace diag
