#include "Encoding.h"

#include <windows.h>

namespace diag {
namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::wstring Widen(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int wide = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (wide <= 0) return {};
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, &out[0], wide);
    return out;
}

std::string Narrow(UINT codePage, std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), size, &out[0], bytes, nullptr, nullptr);
    return out;
}

}  // namespace

std::string Utf8FromAnsi(std::string_view ansi) {
    if (IsAscii(ansi)) return std::string(ansi);
    return Utf8FromWide(Widen(CP_ACP, ansi));
}

std::string Utf8FromCodePage(unsigned codePage, std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    if (codePage == CP_UTF8) return Utf8FromWide(WideFromUtf8(text));  // invalid sequences as U+FFFD
    return Utf8FromWide(Widen(codePage, text));
}

std::string CodePageFromUtf8(unsigned codePage, std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return codePage == CP_UTF8 ? std::string(utf8) : Narrow(codePage, WideFromUtf8(utf8));
}

std::string AnsiFromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Narrow(CP_ACP, WideFromUtf8(utf8));
}

}  // namespace diag
