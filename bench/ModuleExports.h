// Tessary.dll loaded from the bench program's folder, as a host loads it,
// with its exports looked up by their exact names. An export that this
// build does not have yet is null, and its measurement is skipped.
#pragma once

#include <windows.h>

#include <string>

#include "Owners.h"
#include "tessary.h"

namespace bench {

using DriverStatusFn = int(__cdecl*)();
using ServiceStatusFn = int(__cdecl*)(char*);
using EnvironmentVarFn = int(__cdecl*)(char*);
using ServerDetailsFn = int(__cdecl*)(char*, char*, int*, int*, int*);
using ProdSrvVerFn = int(__cdecl*)(char*);
using ParseFileFn = int(__cdecl*)(char*, keyInfo*, int*);

constexpr char kParseFileExport[] = "?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z";
constexpr char kProdSrvVerExport[] = "?ProdSrvVer@@YAHPAD@Z";

class ModuleExports {
public:
    ModuleExports();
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
