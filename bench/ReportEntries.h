// The bare sequences report what the module reports, through the same two
// entries of vestrial.dll, bound by ordinal (7 and 8) as the module binds
// them, and with the same flush after a line.
#pragma once

#include <windows.h>

#include "tessary.h"

namespace bench {

void BeginSection();
void Report(const char* text, const char* tag = TESSARY_MODULE_TAG);
// Report, then the flush of every runtime stream that the module's channel makes.
void ReportAndFlush(const char* text, const char* tag = TESSARY_MODULE_TAG);
// The system's text for `code` as one line, as the module's channel sends it.
void ReportSystemText(DWORD code);

}  // namespace bench
