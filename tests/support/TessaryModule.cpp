/*
 * Adds test failures to the shared binding: a failed load is reported on construction, after which
 * lookup returns null quietly.
 */
#include "TessaryModule.h"

#include <gtest/gtest.h>

namespace testing_support {

TessaryModule::TessaryModule() { EXPECT_TRUE(loaded()) << failureText(); }

FARPROC TessaryModule::lookup(const char* name) const {
    if (!loaded()) return nullptr;
    FARPROC entry = find(name);
    EXPECT_NE(entry, nullptr) << "Tessary.dll has no export " << name;
    return entry;
}

}  // namespace testing_support
