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

}  // namespace

std::string Utf8FromAnsi(std::string_view ansi) {
    if (IsAscii(ansi)) return std::string(ansi);
    const int size = static_cast<int>(ansi.size());
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
    if (wide <= 0) return {};
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, &text[0], wide);
    return Utf8FromWide(text);
}

std::string AnsiFromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    const std::wstring wide = WideFromUtf8(utf8);
    const int size = static_cast<int>(wide.size());
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, &out[0], bytes, nullptr, nullptr);
    return out;
}

}  // namespace diag
