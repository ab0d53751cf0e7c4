// Loads Tessary.dll the way any diagnostic host does: vestrial.dll first
// (the module imports it, and the host registers its sink there), then the
// module itself by its full path, and its exports by their exact names.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Owners.h"
#include "tessary.h"
#include "vestrial.h"

namespace diag {

// The exports' types, taken from the declarations in tessary.h.
using DriverStatusFn = decltype(&GetDriverStatus);
using ServiceStatusFn = decltype(&GetServiceStatus);
using EnvironmentVarFn = decltype(&GetEnvironmentVar);
using ServerDetailsFn = decltype(&GetNetworkServerDetails);
using ProdSrvVerFn = decltype(&ProdSrvVer);
using ParseFileFn = decltype(&ParseFile);
using SetSinkFn = decltype(&VestrialSetSink);

struct LoadFailure {
    std::string message;  // empty when the libraries loaded
};

class TessaryLibrary {
public:
    // `modulePath` empty: Tessary.dll beside tessary-diag.exe.
    explicit TessaryLibrary(const std::string& modulePath);

    bool loaded() const { return failure_.empty(); }
    // Why it did not load, in UTF-8.
    const std::string& failure() const { return failure_; }
    // The module's full path, as the system takes it (ANSI).
    const std::string& path() const { return path_; }

    // The export by its exact name, or null.
    FARPROC find(const char* exportName) const;
    template <class F>
    F get(const char* exportName) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(find(exportName)));
    }
    SetSinkFn setSink() const { return setSink_; }

private:
    std::string path_;
    std::string failure_;
    UniqueLibrary vestrial_;
    UniqueLibrary module_;
    SetSinkFn setSink_ = nullptr;
};

// The folder of the running program, with a trailing backslash.
std::string ProgramFolder();
// The system's text for a Windows error code, in UTF-8, without its line
// end; `inserts` (ANSI) fill its %1, %2, ... and any other stays as it is.
std::string SystemMessage(DWORD code, const std::vector<std::string>& inserts = {});

}  // namespace diag
