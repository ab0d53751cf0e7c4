#include "ModuleExports.h"

#include <cstdio>
#include <string>

namespace bench {

std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

ModuleExports::ModuleExports(const std::string& file) : module_(::LoadLibraryA((ProgramFolder() + file).c_str())) {
    if (!module_) std::fprintf(stderr, "tessary-bench: %s did not load (error %lu)\n", file.c_str(), ::GetLastError());
}

FARPROC ModuleExports::lookup(const char* name) const {
    return module_ ? ::GetProcAddress(module_.get(), name) : nullptr;
}

}  // namespace bench
