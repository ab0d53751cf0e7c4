#include "DocumentEncoding.h"

#include <windows.h>

#include <algorithm>

#include "Encoding.h"

namespace diag {
namespace {

constexpr unsigned kUtf8 = CP_UTF8;
constexpr unsigned kUtf16Le = 1200;
constexpr unsigned kUtf16Be = 1201;
constexpr unsigned kLatin1 = 28591;
constexpr unsigned kWindows1252 = 1252;
constexpr unsigned kAscii = 20127;

struct EncodingName {
    const char* name;  // lower case
    unsigned codePage;
};
const EncodingName kEncodingNames[] = {
    {"utf-8", kUtf8},          {"utf8", kUtf8},           {"iso-8859-1", kLatin1}, {"iso_8859-1", kLatin1},
    {"iso8859-1", kLatin1},    {"latin1", kLatin1},       {"l1", kLatin1},         {"windows-1252", kWindows1252},
    {"cp1252", kWindows1252},  {"us-ascii", kAscii},      {"ascii", kAscii},
};

// UTF-16 by its byte order mark, or by the zero byte beside the first "<".
bool Wide(const std::string& bytes, unsigned& codePage) {
    if (bytes.size() < 2) return false;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    if ((first == 0xFF && second == 0xFE) || (first == '<' && second == 0)) {
        codePage = kUtf16Le;
        return true;
    }
    if ((first == 0xFE && second == 0xFF) || (first == 0 && second == '<')) {
        codePage = kUtf16Be;
        return true;
    }
    return false;
}

// The XML declaration's encoding name and where it stands in `text`.
struct Declaration {
    std::string name;
    std::size_t at = std::string::npos;
};

Declaration EncodingDeclaration(const std::string& text) {
    const std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::size_t end = text.find("?>", start);
    if (text.compare(start, 5, "<?xml") != 0 || end == std::string::npos) return {};
    const std::size_t key = text.find("encoding", start);
    if (key == std::string::npos || key > end) return {};
    std::size_t at = text.find_first_not_of(" \t\r\n", key + 8);
    if (at == std::string::npos || text[at] != '=') return {};
    at = text.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos || at >= end || (text[at] != '"' && text[at] != '\'')) return {};
    const std::size_t close = text.find(text[at], at + 1);
    if (close == std::string::npos || close > end) return {};
    return {text.substr(at + 1, close - at - 1), at + 1};
}

// UTF-16 as Wine's XmlLite reads it: little-endian behind its byte order mark.
std::string LittleEndianWithMark(const std::string& bytes, unsigned codePage) {
    const bool marked = (bytes[0] & 0x80) != 0;
    std::string text = "\xFF\xFE" + bytes.substr(marked ? 2 : 0);
    if (codePage == kUtf16Be) {
        for (std::size_t i = 2; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
    }
    return text;
}

}  // namespace

std::string AsciiLower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

std::string NarrowedMarkup(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

bool IsUtf16(unsigned codePage) { return codePage == kUtf16Le || codePage == kUtf16Be; }

// A byte order mark and a declaration that name two encodings: the mark
// says UTF-8, and the declaration another; empty when they agree.
std::string EncodingConflict(const std::string& bytes, const std::string& declaredName) {
    const std::string declared = AsciiLower(declaredName);
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0 || declared.empty() || declared == "utf-8" || declared == "utf8") {
        return {};
    }
    return "the document begins with a UTF-8 byte order mark but declares " + declaredName;
}

DocumentEncoding DetectEncoding(const std::string& bytes) {
    constexpr std::size_t kHead = 512;
    DocumentEncoding encoding;
    const bool wide = Wide(bytes, encoding.codePage);
    const std::string head = bytes.substr(wide && bytes.size() >= 2 && (bytes[0] & 0x80) != 0 ? 2 : 0, kHead);
    encoding.declaredName = EncodingDeclaration(wide ? NarrowedMarkup(head) : head).name;
    if (wide) return encoding;
    const std::string name = AsciiLower(encoding.declaredName);
    for (const EncodingName& known : kEncodingNames) {
        if (name == known.name) encoding.codePage = known.codePage;
    }
    // The mark decides over the declaration, as XML has it.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) encoding.codePage = kUtf8;
    return encoding;
}

// What XmlLite reads: the bytes as they are, or in an encoding Wine's
// XmlLite does not read (8-bit code pages other than UTF-8, UTF-16
// big-endian or without its mark) converted first, into `converted`; an
// 8-bit text becomes UTF-8 with the declaration saying so.
const std::string& ForXmlLite(const std::string& bytes, unsigned codePage, std::string& converted) {
    if (IsUtf16(codePage)) {
        if (codePage == kUtf16Le && bytes.compare(0, 2, "\xFF\xFE") == 0) return bytes;
        converted = LittleEndianWithMark(bytes, codePage);
        return converted;
    }
    if (codePage != kLatin1 && codePage != kWindows1252 && codePage != kAscii) return bytes;
    converted = Utf8FromCodePage(codePage, bytes);
    const Declaration declared = EncodingDeclaration(converted);  // ASCII: where it was in the bytes
    if (declared.at != std::string::npos) converted.replace(declared.at, declared.name.size(), "UTF-8");
    return converted;
}

}  // namespace diag
