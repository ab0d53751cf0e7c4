// The system's text for an error code as the module sends it: the text
// from the system in the user's default language, its inserts left as they
// are, and "\nUnknown Error" when the system has none. The one oracle for
// the suites, and the bench's bare sequences.
#pragma once

#include <windows.h>

#include <string>

namespace rig {

// The module's line for a code the system has no text for.
extern const char kUnknownErrorText[];

std::string SystemText(DWORD code);

}  // namespace rig
