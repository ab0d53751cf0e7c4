// Where Wine behaves unlike Windows, a test states both expectations and
// OnWine picks the one for the system it runs on, much as Wine's own tests
// accept old Windows behaviour through broken(). Every expectation that is
// Wine's alone is written this way, so a run on Windows holds the module to
// Windows' behaviour with nothing to flip by hand. Wine is told apart at run
// time by the export only its ntdll has.
#pragma once

#include <windows.h>

#include <utility>

namespace testing_support {

inline bool RunningOnWine() {
    static const bool wine = [] {
        const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
        return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

// `wineExpectation` under Wine, `windowsExpectation` on Windows.
template <typename T>
T OnWine(T wineExpectation, T windowsExpectation) {
    return RunningOnWine() ? std::move(wineExpectation) : std::move(windowsExpectation);
}

}  // namespace testing_support
