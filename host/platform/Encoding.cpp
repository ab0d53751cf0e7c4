#include "Encoding.h"

#include <windows.h>

namespace diag {
namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 is negative and would never compare as 0x80 or
        // more without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string Utf8FromCodePage(unsigned codePage, std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    if (codePage == CP_UTF8) return Utf8FromWide(WideFromUtf8(text));  // invalid sequences as U+FFFD
    return Utf8FromWide(rig::WideFromCodePage(codePage, text));
}

std::string CodePageFromUtf8(unsigned codePage, std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    // UTF-8 to UTF-8 is a plain copy here, so invalid sequences stay as they are, unlike in
    // Utf8FromCodePage.
    return codePage == CP_UTF8 ? std::string(utf8) : rig::CodePageFromWide(codePage, WideFromUtf8(utf8));
}

}  // namespace diag
