// Tessary.dll loaded from the bench program's folder, as a host loads it,
// with its exports looked up by their exact names. An export that this
// build does not have yet is null, and its measurement is skipped. Another
// file of the module (an earlier build, to compare with) loads beside it.
#pragma once

#include <windows.h>

#include <string>

#include "Owners.h"
#include "tessary.h"

namespace bench {

using DriverStatusFn = decltype(&GetDriverStatus);
using ServiceStatusFn = decltype(&GetServiceStatus);
using EnvironmentVarFn = decltype(&GetEnvironmentVar);
using ServerDetailsFn = decltype(&GetNetworkServerDetails);
using ProdSrvVerFn = decltype(&ProdSrvVer);
using ParseFileFn = decltype(&ParseFile);

constexpr char kParseFileExport[] = TESSARY_PARSEFILE_EXPORT;
constexpr char kProdSrvVerExport[] = TESSARY_PRODSRVVER_EXPORT;

class ModuleExports {
public:
    // `file` in the program's folder; the module of this build by default.
    explicit ModuleExports(const std::string& file = "Tessary.dll");
    bool loaded() const { return module_.valid(); }
    HMODULE handle() const { return module_.get(); }

    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(lookup(name)));
    }

private:
    FARPROC lookup(const char* name) const;
    UniqueLibrary module_;
};

// The folder of the running program, with a trailing backslash.
std::string ProgramFolder();

}  // namespace bench
