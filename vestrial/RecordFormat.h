// The log form of a record: one line of tab-separated fields, every text
// escaped so that line ends, tabs and control bytes stay visible and exact.
#pragma once

#include <string>

#include "vestrial.h"

namespace vestrial {

// Appends `text` with '\\', '\n', '\r', '\t' written as two-character escapes
// and every other control byte as \xHH; other bytes pass unchanged.
void AppendEscaped(std::string& out, const char* text);

// "2026-12-22T18:40:01.123Z\t<pid>:<tid>\t<sequence>\tL<level>\t<tag>\t<version>\t<text>\r\n"
// for a line, "...\t<sequence>\tSECTION\r\n" for a section start.
std::string FormatRecord(const VestrialRecord& record);

}  // namespace vestrial
