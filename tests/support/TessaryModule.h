// The module as the suites bind it: the shared binding (rig/binding), with a
// failed load or a missing export failing the test where it happens.
#pragma once

#include <windows.h>

#include <string>

#include "ModuleBinding.h"

namespace testing_support {

class TessaryModule : public rig::ModuleBinding {
public:
    TessaryModule();

    // The export `name` as a function pointer of type F (one of tessary.h's
    // pointer types); fails the test and returns null when the export is
    // missing. (ModuleBinding::get gives null without failing.)
    template <class F>
    F require(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(lookup(name)));
    }

private:
    FARPROC lookup(const char* name) const;
};

}  // namespace testing_support
