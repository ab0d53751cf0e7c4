// The host binds Tessary.dll through the shared binding: vestrial.dll first,
// then the module by its full path, the exports by their exact names. What
// stays here is how the host words a failure.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ModuleBinding.h"

namespace diag {

using rig::DriverStatusFn;
using rig::EnvironmentVarFn;
using rig::ParseFileFn;
using rig::ProdSrvVerFn;
using rig::ServerDetailsFn;
using rig::ServiceStatusFn;
using rig::SetSinkFn;
using TessaryLibrary = rig::ModuleBinding;

// Why the libraries did not load, in UTF-8 (empty when they did).
std::string LoadFailure(const TessaryLibrary& library);
// The system's text for a Windows error code, in UTF-8, without its line
// end; `inserts` (ANSI) fill its %1, %2, ... and any other stays as it is.
std::string SystemMessage(DWORD code, const std::vector<std::string>& inserts = {});

}  // namespace diag
