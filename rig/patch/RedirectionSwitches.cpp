/*
 * Compares the looked-up name with the two switch names and, on a match, stores the real entry
 * before returning the replacement that may call it.
 */
#include "RedirectionSwitches.h"

#include <cstring>

namespace rig {
namespace {

template <class F>
F As(const void* entry) {
    return reinterpret_cast<F>(const_cast<void*>(entry));
}

}  // namespace

FARPROC SwapRedirectionSwitch(LPCSTR name, FARPROC entry, RedirectionSwitches& real,
                              const RedirectionSwitches& replacements) {
    // For a look-up by ordinal the name is a number below 65536, not a pointer, so it must not
    // reach strcmp.
    if (entry == nullptr || HIWORD(reinterpret_cast<UINT_PTR>(name)) == 0) return entry;
    if (std::strcmp(name, "Wow64DisableWow64FsRedirection") == 0) {
        real.disable = As<decltype(real.disable)>(reinterpret_cast<void*>(entry));
        return As<FARPROC>(reinterpret_cast<void*>(replacements.disable));
    }
    if (std::strcmp(name, "Wow64RevertWow64FsRedirection") == 0) {
        real.revert = As<decltype(real.revert)>(reinterpret_cast<void*>(entry));
        return As<FARPROC>(reinterpret_cast<void*>(replacements.revert));
    }
    return entry;
}

}  // namespace rig
