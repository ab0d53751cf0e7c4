// A table of import replacements laid over one loaded module together:
//
//   rig::HookTable hooks(module, {{"kernel32.dll", "CreateFileA", &CountCreateFile, &realCreateFile},
//                                 {"msvcrt.dll", "fopen", &CountFopen, &realFopen}});
//
// Each entry names the DLL, the function, its replacement and, when the
// replacement calls through, where the function the slot held goes (set
// before the table's constructor returns, left as it was when no slot was
// patched). Replacement and original are of one type, so an entry with a
// wrong signature does not compile. Every slot is given back when the table
// goes. DLL names match as ImportPatch matches them.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ImportPatch.h"

namespace rig {

struct Hook {
    template <class F>
    Hook(const char* dll, const char* function, F replacement, F* original = nullptr)
        : dll(dll),
          function(function),
          replacement(reinterpret_cast<const void*>(replacement)),
          original(reinterpret_cast<void**>(original)) {}

    const char* dll;
    const char* function;
    const void* replacement;
    void** original;
};

class HookTable {
public:
    HookTable(HMODULE module, std::initializer_list<Hook> hooks) : HookTable(module, std::vector<Hook>(hooks)) {}
    HookTable(HMODULE module, const std::vector<Hook>& hooks);
    ~HookTable();
    HookTable(const HookTable&) = delete;
    HookTable& operator=(const HookTable&) = delete;

    // True when every entry patched at least one slot.
    bool applied() const { return missing_.empty(); }
    // Whether the entry for `function` patched a slot.
    bool applied(const char* function) const;
    // The functions of entries that patched nothing, "a, b"; empty when none.
    std::string missing() const;
    // The functions of entries that patched a slot, in the table's order.
    const std::vector<std::string>& patched() const { return patched_; }

private:
    std::vector<std::unique_ptr<ImportPatch>> patches_;
    std::vector<std::string> patched_, missing_;
};

}  // namespace rig
