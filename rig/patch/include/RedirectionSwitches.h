// The WOW64 redirection switches are no imports of the module: it looks them
// up with GetProcAddress. A hook on that look-up hands out replacements of its
// own and keeps the real entries, which the replacements call through.
#pragma once

#include <windows.h>

namespace rig {

struct RedirectionSwitches {
    BOOL(WINAPI* disable)(PVOID*) = nullptr;
    BOOL(WINAPI* revert)(PVOID) = nullptr;
};

// What a GetProcAddress hook hands out for `name`, given the `entry` the real
// look-up found: for a redirection switch, the replacement's entry (the real
// one kept in `real`); for anything else, or a look-up by ordinal, `entry`.
FARPROC SwapRedirectionSwitch(LPCSTR name, FARPROC entry, RedirectionSwitches& real,
                              const RedirectionSwitches& replacements);

}  // namespace rig
