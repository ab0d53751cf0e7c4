// Replaces one imported function of a loaded module for the lifetime of the
// object, by patching the module's import address table. Tests use it to make
// a platform call fail or to count opens and closes; the module's own code
// has no seams for that.
//
//   ImportPatch patch(tessary, "kernel32.dll", "CreateFileA", &CountingCreateFileA);
//
// The DLL name is compared without regard to case; a runtime name
// ("msvcrt.dll", "ucrtbase.dll", "api-ms-win-crt-*") matches any of them, and
// "kernel32.dll" also matches "kernelbase.dll" and "api-ms-win-core-*", so a
// patch holds whichever of them the module was linked against. Every matching
// slot is patched.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace rig {

class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // True when at least one slot was patched.
    bool applied() const { return !slots_.empty(); }
    // The function the first patched slot held before, to call through.
    template <class F>
    F original() const {
        return reinterpret_cast<F>(original_);
    }

private:
    std::vector<std::pair<void**, void*>> slots_;  // slot and what it held
    void* original_ = nullptr;
};

}  // namespace rig
