/*
 * Builds the text pieces that summaries are made of. The functions keep no state, and only the
 * count text needs a table, the key types, from elsewhere.
 */
#include "Summaries.h"

#include <cstdio>

#include "ModuleContract.h"

namespace diag {

std::string Hex(int value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    // Eight hex digits at most, so "0x", digits and terminator take 11 of the 16; 5 gives "0x05".
    return text;
}

std::string Padded(const std::string& text, std::size_t width) {
    // A text as wide as the column still gets one blank, so columns never run together.
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string EscapedQuote(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would be negative and pass the test
        // below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\b': quoted += "\\b"; break;
            case '\f': quoted += "\\f"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (byte < 0x20) {
                    char escape[8];
                    (void)std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    quoted += escape;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

std::string CountsText(const std::array<int, 3>& byType) {
    std::string text;
    int total = 0;
    for (std::size_t i = 0; i < byType.size(); ++i) {
        if (!text.empty()) text += ", ";
        // Counts and type codes pair by index, so byType must keep the order of kKeyTypes.
        text += std::string(kKeyTypes[i].typeCode) + " " + std::to_string(byType[i]);
        total += byType[i];
    }
    return text + " (" + std::to_string(total) + " in all)";
}

}  // namespace diag
