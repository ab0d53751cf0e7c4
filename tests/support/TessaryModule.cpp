#include "TessaryModule.h"

#include <gtest/gtest.h>

namespace testing_support {

std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

TessaryModule::TessaryModule() {
    module_ = ::LoadLibraryA((ProgramFolder() + "Tessary.dll").c_str());
    EXPECT_NE(module_, nullptr) << "Tessary.dll did not load, error " << ::GetLastError();
}

TessaryModule::~TessaryModule() {
    if (module_ != nullptr) ::FreeLibrary(module_);
}

FARPROC TessaryModule::lookup(const char* name) const {
    if (module_ == nullptr) return nullptr;
    FARPROC entry = ::GetProcAddress(module_, name);
    EXPECT_NE(entry, nullptr) << "Tessary.dll has no export " << name;
    return entry;
}

}  // namespace testing_support
