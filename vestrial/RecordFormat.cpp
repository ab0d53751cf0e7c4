/*
 * Builds a record's log line in a string and writes nothing itself. FormatRecord stamps the
 * numeric head, then sends each free text through AppendEscaped, which only appends. No state is
 * kept between calls.
 */
#include "RecordFormat.h"

#include <windows.h>

#include <cstdio>

namespace vestrial {

void AppendEscaped(std::string& out, const char* text) {
    // Read as unsigned: where char is signed, byte 0xC3 would be negative, pass the < 0x20 test
    // and be escaped.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        switch (*p) {
            // Doubled so that a backslash followed by n in the text stays distinct from an escaped
            // line end.
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (*p < 0x20 || *p == 0x7F) {
                    char hex[5];
                    (void)std::snprintf(hex, sizeof hex, "\\x%02X", *p);  // always 4 characters
                    out += hex;
                } else {
                    out += static_cast<char>(*p);
                }
        }
    }
}

std::string FormatRecord(const VestrialRecord& record) {
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    // With ten-digit ids and sequence the head takes 58 characters, so 96 leaves room.
    char head[96];
    (void)std::snprintf(head, sizeof head, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ\t%lu:%lu\t%lu\t", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, ::GetCurrentProcessId(),
                  record.threadId, record.sequence);
    std::string out = head;
    if (record.kind == VESTRIAL_RECORD_SECTION) {
        out += "SECTION";
    } else {
        out += "L" + std::to_string(record.level) + "\t";
        AppendEscaped(out, record.tag);
        out += '\t';
        AppendEscaped(out, record.version);
        out += '\t';
        AppendEscaped(out, record.text);
    }
    out += "\r\n";
    return out;
}

}  // namespace vestrial
