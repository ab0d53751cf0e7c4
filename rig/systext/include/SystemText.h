// The system's text for an error code as the module sends it: the text
// from the system in the user's default language, its inserts left as they
// are, and TESSARY_LINE_UNKNOWN_ERROR when the system has none. The one
// oracle for the suites, and the bench's bare sequences.
#pragma once

#include <windows.h>

#include <string>

namespace rig {

std::string SystemText(DWORD code);

}  // namespace rig
