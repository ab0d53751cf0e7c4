// The host binds Tessary.dll through the shared binding: vestrial.dll first,
// then the module by its full path, the exports by their exact names. What
// stays here is how the host words a failure.
#pragma once

#include <string>

#include "ModuleBinding.h"

namespace diag {

using TessaryLibrary = rig::ModuleBinding;

// Why the libraries did not load, in UTF-8 (empty when they did). A library
// that loaded but has none of the module's exports is some other file.
std::string LoadFailure(const TessaryLibrary& library);

}  // namespace diag
