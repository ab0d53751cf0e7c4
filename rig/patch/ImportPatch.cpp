/*
 * Walks the module's imports as ListImports gives them and, for each matching DLL and function,
 * saves the slot's pointer before writing the replacement over it. The destructor writes the saved
 * pointers back, so the module must still be loaded then. Patches that share a slot must go in the
 * reverse order of their making, or the older replacement comes back.
 */
#include "ImportPatch.h"

#include <cctype>

#include "PeImage.h"

namespace rig {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsRuntimeName(const std::string& lower) {
    // "msvcr.dll" is 9 characters long and fails the size test; "msvcr90.dll" has 11 and passes.
    return lower == "msvcrt.dll" || lower == "ucrtbase.dll" || StartsWith(lower, "api-ms-win-crt-") ||
           (StartsWith(lower, "msvcr") && lower.size() > 9);
}

bool IsKernelName(const std::string& lower) {
    return lower == "kernel32.dll" || lower == "kernelbase.dll" || StartsWith(lower, "api-ms-win-core-");
}

bool DllMatches(const std::string& wanted, const std::string& imported) {
    const std::string w = Lower(wanted), i = Lower(imported);
    if (w == i) return true;
    if (IsRuntimeName(w) && IsRuntimeName(i)) return true;
    return IsKernelName(w) && IsKernelName(i);
}

void WriteSlot(void** slot, void* value) {
    // The slot's page may be read-only once the module is loaded, so it is made writable for the
    // store.
    DWORD old = 0;
    ::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
    *slot = value;
    ::VirtualProtect(slot, sizeof(void*), old, &old);
}

}  // namespace

ImportPatch::ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement) {
    for (const ImportedDll& imported : ListImports(module)) {
        if (!DllMatches(dll, imported.name)) continue;
        for (const ImportedFunction& entry : imported.functions) {
            if (entry.name != function) continue;
            if (original_ == nullptr) original_ = *entry.slot;
            slots_.emplace_back(entry.slot, *entry.slot);
            WriteSlot(entry.slot, const_cast<void*>(replacement));
        }
    }
}

ImportPatch::~ImportPatch() {
    for (const auto& [slot, held] : slots_) WriteSlot(slot, held);
}

}  // namespace rig
