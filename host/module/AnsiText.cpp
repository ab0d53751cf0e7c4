#include "AnsiText.h"

#include <windows.h>

#include "WideText.h"

namespace diag {
namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

AnsiText AnsiText::FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return AnsiText(std::string(utf8));
    return AnsiText(rig::CodePageFromWide(CP_ACP, rig::WideFromUtf8(utf8)));
}

AnsiText AnsiText::AsGiven(const char* bytes) { return AnsiText(std::string(bytes != nullptr ? bytes : "")); }

AnsiText AnsiText::AsGiven(std::string bytes) { return AnsiText(std::move(bytes)); }

std::string AnsiText::utf8() const {
    if (IsAscii(bytes_)) return bytes_;
    return rig::Utf8FromWide(rig::WideFromCodePage(CP_ACP, bytes_));
}

}  // namespace diag
