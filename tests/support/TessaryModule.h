// Tessary.dll loaded the way a host loads it (LoadLibrary from the test's own
// folder, exports looked up by their exact names), unloaded at the end.
#pragma once

#include <windows.h>

#include <string>

#include "tessary.h"

namespace testing_support {

// The folder of the running test program, with a trailing backslash.
std::string ProgramFolder();

class TessaryModule {
public:
    TessaryModule();
    ~TessaryModule();
    TessaryModule(const TessaryModule&) = delete;
    TessaryModule& operator=(const TessaryModule&) = delete;

    HMODULE handle() const { return module_; }

    // The export `name` as a function pointer of type F; fails the test and
    // returns null when the export is missing.
    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(lookup(name)));
    }

private:
    FARPROC lookup(const char* name) const;
    HMODULE module_ = nullptr;
};

// Signatures of the exports, for TessaryModule::get, as tessary.h declares them.
using DriverStatusFn = decltype(&GetDriverStatus);
using ServiceStatusFn = decltype(&GetServiceStatus);
using EnvironmentVarFn = decltype(&GetEnvironmentVar);
using ServerDetailsFn = decltype(&GetNetworkServerDetails);
using ProdSrvVerFn = decltype(&ProdSrvVer);
using ParseFileFn = decltype(&ParseFile);

constexpr char kParseFileExport[] = TESSARY_PARSEFILE_EXPORT;
constexpr char kProdSrvVerExport[] = TESSARY_PRODSRVVER_EXPORT;

}  // namespace testing_support
