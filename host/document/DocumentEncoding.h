// A key document's encoding, told from its bytes before any reading: UTF-16
// by its byte order mark or the zero byte beside its first "<", else the
// XML declaration's name (the UTF-8 mark deciding over it), and the bytes
// made into what the system's XML reader reads.
#pragma once

#include <string>

namespace diag {

struct DocumentEncoding {
    // A Windows code page (65001 UTF-8, 1200 and 1201 UTF-16, 28591
    // ISO-8859-1, 1252, 20127 US-ASCII); 0 when it declares none or one the
    // host does not know.
    unsigned codePage = 0;
    std::string declaredName;  // the declaration's name, as written; empty: none
};

DocumentEncoding DetectEncoding(const std::string& bytes);

// A byte order mark and a declaration that name two encodings: why the
// document is refused; empty when they agree.
std::string EncodingConflict(const std::string& bytes, const std::string& declaredName);

// What XmlLite reads: the bytes as they are, or in an encoding Wine's
// XmlLite does not read (8-bit code pages other than UTF-8, UTF-16
// big-endian or without its mark) converted first, into `converted`.
const std::string& ForXmlLite(const std::string& bytes, unsigned codePage, std::string& converted);

// Whether the code page is UTF-16's (either byte order): the module's
// readers, which search for 8-bit tags, find nothing in such a document.
bool IsUtf16(unsigned codePage);

// UTF-16's markup as 8-bit text: ASCII with a zero byte beside each character.
std::string NarrowedMarkup(std::string text);
// ASCII letters in lower case, the rest as it is.
std::string AsciiLower(std::string text);

}  // namespace diag
