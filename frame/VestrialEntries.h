// The two entries of the reporting library vestrial.dll that the module
// uses. They are bound by ordinal only (7 and 8), through the import library
// made from vestrial-ordinals.def, so the module runs against any reporting
// library that keeps those ordinals.
#pragma once

extern "C" {
int __cdecl VestrialBeginSection(void);
int __cdecl VestrialReport(int level, const char* text, const char* tag, const char* version);
}
