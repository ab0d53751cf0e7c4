#include "ControlText.h"

#include <cstdio>

namespace diag {

std::size_t ControlSequenceAt(const std::string& text, std::size_t at, unsigned& code) {
    const auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
        code = byte(1);
        return 2;
    }
    if (byte(0) != 0xE2 || (byte(2) & 0xC0) != 0x80) return 0;
    // E2 80 AE gives 0x2000 | 0 | 0x2E, U+202E.
    code = 0x2000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ? 3 : 0;
}

std::string CodeEscape(unsigned code) {
    char text[12];
    (void)std::snprintf(text, sizeof text, "\\u%04x", code);
    return text;
}

}  // namespace diag
