// The system's text for an error code as the module sends it: the text
// from the system in the user's default language, its inserts left as they
// are, and TESSARY_LINE_UNKNOWN_ERROR when the system has none. The one
// oracle for the suites, and the bench's bare sequences.
//
// It copies the module's FormatMessageA flags, language and fallback
// (frame/ReportChannel.cpp) on purpose: the suites expect whatever this
// system's message table holds, so they hold on any Wine version and any
// language. A wrong flag copied here would pass through it unseen, so the
// report channel's suite pins a few texts literally (SystemTextLiteral).
#pragma once

#include <windows.h>

#include <string>

namespace rig {

std::string SystemText(DWORD code);

}  // namespace rig
