#include "FsRedirection.h"

#include <windows.h>

#include <cstdio>

#include "tessary.h"

namespace tessary {

namespace {

using DisableEntry = BOOL(WINAPI*)(PVOID*);
using RevertEntry = BOOL(WINAPI*)(PVOID);

template <class Entry>
Entry FindEntry(HMODULE library, const char* name) {
    // GetProcAddress hands out a generic pointer; the entry's own type is known by name.
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

}  // namespace

void WriteMachineConsoleLine() { std::printf(TESSARY_CONSOLE_SIXTY_FOUR_BIT); }

void DisableFsRedirection(FsRedirectionState& state) {
    WriteMachineConsoleLine();
    state.kernel32.reset(::LoadLibraryA("kernel32.dll"));
    if (!state.kernel32) return;
    const auto disable = FindEntry<DisableEntry>(state.kernel32.get(), "Wow64DisableWow64FsRedirection");
    if (disable == nullptr) return;
    disable(&state.savedValue);
    state.switchedOff = true;
}

void RevertFsRedirection(FsRedirectionState& state) {
    // When the library or the disable entry was not found, switchedOff is still false, and there
    // is no saved value to hand back.
    if (state.switchedOff && state.kernel32) {
        const auto revert = FindEntry<RevertEntry>(state.kernel32.get(), "Wow64RevertWow64FsRedirection");
        if (revert != nullptr) revert(state.savedValue);
    }
    state.switchedOff = false;
    // Released last, since the revert entry was looked up through this handle.
    state.kernel32.reset();
}

}  // namespace tessary
