// Where 32-bit and 64-bit Windows give the module different findings (the
// console line, the files it looks at, its results, the host's notes), a
// test states both expectations and OnArch picks the one for the Windows it
// runs on, told at run time by IsWow64Process: a 32-bit process runs under
// WOW64 on 64-bit Windows only. The suites run in a win64 and in a win32
// prefix, and on either kind of Windows.
#pragma once

#include <utility>

#include "MachineDriverFiles.h"

namespace testing_support {

// `win32Expectation` on 32-bit Windows, `win64Expectation` on 64-bit Windows.
template <typename T>
T OnArch(T win32Expectation, T win64Expectation) {
    return rig::HasWow64() ? std::move(win64Expectation) : std::move(win32Expectation);
}

}  // namespace testing_support
