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

}  // namespace

std::string Utf8FromAnsi(std::string_view ansi) {
    if (IsAscii(ansi)) return std::string(ansi);
    return Utf8FromWide(Widen(CP_ACP, ansi));
}

}  // namespace diag
