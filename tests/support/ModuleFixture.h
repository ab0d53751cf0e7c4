// What the suites that call the module as a host does stand on: the module
// bound as a host binds it, a working folder of the test's own (where the
// stored document lands and the readers look), and the report lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ReportCapture.h"
#include "ScopedTempDir.h"
#include "TessaryModule.h"
#include "tessary.h"

namespace testing_support {

class ModuleFixture : public testing::Test {
protected:
    std::string DocumentPath() const { return folder_.path() + TESSARY_KEY_DOCUMENT; }

    ScopedTempDir folder_;
    TessaryModule module_;
    ReportCapture capture_;
};

}  // namespace testing_support
