// The report channel: every finding leaves the module as one text line sent
// to the reporting library with the level, tag and version below.
#pragma once

#include <windows.h>

extern const char ModuleTag[];      // "TESSARY :"
extern const char ModuleVersion[];  // "1.3"
constexpr int ReportLevel = 2;

// Sends `text`, then flushes every open stream of the runtime (so that
// console output written before the line is out no later than the line).
void ReportLine(const char* text);

// ReportLine with another tag in place of ModuleTag.
void ReportLineWithTag(const char* text, const char* tag);

// Sends `text` without the flush.
void SendReportLine(const char* text);

// Sends the system's message text for `code` as one line, as the system
// wrote it (its line end included), or "\nUnknown Error" when it has none.
void ReportSystemError(DWORD code);
