/*
 * Converts text in two calls to the system, one to measure and one to fill, with the UTF-8
 * functions as thin wrappers over the code page ones. Standard error output builds on the same
 * conversion when it goes to a console.
 */
#include "WideText.h"

#include <windows.h>

#include <cstdio>

namespace rig {

std::string CodePageFromWide(unsigned codePage, std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // The length is passed explicitly, so the view needs no terminator and none is counted in the
    // result.
    const int bytes = ::WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), size, &out[0], bytes, nullptr, nullptr);
    return out;
}

std::wstring WideFromCodePage(unsigned codePage, std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int wide = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (wide <= 0) return {};
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, &out[0], wide);
    return out;
}

std::string Utf8FromWide(std::wstring_view wide) { return CodePageFromWide(CP_UTF8, wide); }

std::wstring WideFromUtf8(std::string_view utf8) { return WideFromCodePage(CP_UTF8, utf8); }

void WriteErrorText(std::string_view utf8) {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a pipe or a file, which sends those to the byte path below.
    if (error != nullptr && error != INVALID_HANDLE_VALUE && ::GetConsoleMode(error, &mode)) {
        // WriteConsoleW bypasses the runtime's buffer, so text already waiting there must go out
        // first to keep its order.
        std::fflush(stderr);
        const std::wstring wide = WideFromUtf8(utf8);
        DWORD written = 0;
        ::WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

}  // namespace rig
