/*
 * Turns ANSI code page text into UTF-8 by way of UTF-16, for one string or for a whole JSON
 * document, which is rebuilt value by value.
 */
#include "AnsiText.h"

#include <windows.h>

namespace diag {

std::string AnsiToUtf8(const std::string& text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // ASCII bytes are already valid UTF-8, so such text skips both conversions.
    if (ascii || text.empty()) return text;
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide <= 0) return text;
    std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &utf16[0], wide);
    // The length comes from wide, not from a terminating null, so text with embedded nulls
    // converts whole.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

Json ToUtf8(const Json& value) {
    if (value.is_string()) return AnsiToUtf8(value.get<std::string>());
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(ToUtf8(item));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        // Member names stay as they are; only values are converted.
        for (const auto& item : value.items()) out[item.key()] = ToUtf8(item.value());
        return out;
    }
    return value;
}

}  // namespace diag
