// The system's texts for error codes: the one place outside the module that
// asks the system for them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace rig {

// The text for an error code as the module sends it: the text from the
// system in the user's default language, its inserts left as they are, and
// TESSARY_LINE_UNKNOWN_ERROR when the system has none. The one oracle for
// the suites, and the bench's bare sequences.
//
// It copies the module's FormatMessageA flags, language and fallback
// (frame/ReportChannel.cpp) on purpose: the suites expect whatever this
// system's message table holds, so they hold on any Wine version and any
// language. A wrong flag copied here would pass through it unseen, so the
// report channel's suite pins a few texts literally (SystemTextLiteral).
std::string SystemText(DWORD code);

// What the programs say where the system has no text for a code.
inline constexpr char kUnknownSystemError[] = "unknown error";

// The text for a Windows (or Winsock) error code as the programs show it: in
// UTF-8 (asked for in wide characters, so that a name outside the ANSI code
// page stays whole), without its line end; `inserts` (UTF-8) fill its %1,
// %2, ... and any other stays as it is. `fallback` when the system has none.
std::string SystemMessage(DWORD code, const std::vector<std::string>& inserts = {},
                          const char* fallback = kUnknownSystemError);

// The same with its code: "<text> (error <code>)".
std::string SystemError(DWORD code, const std::vector<std::string>& inserts = {},
                        const char* fallback = kUnknownSystemError);

}  // namespace rig
