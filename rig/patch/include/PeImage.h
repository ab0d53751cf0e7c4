// Read-only views of a loaded PE image's import and export tables.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace rig {

struct ImportedFunction {
    std::string name;      // empty when imported by ordinal
    unsigned ordinal = 0;  // set when imported by ordinal
    void** slot = nullptr; // the import address table entry
};

struct ImportedDll {
    std::string name;
    std::vector<ImportedFunction> functions;
};

std::vector<ImportedDll> ListImports(HMODULE module);
std::vector<std::string> ListExportNames(HMODULE module);

// Case-insensitive comparison of DLL names.
bool SameDllName(const std::string& a, const std::string& b);

}  // namespace rig
