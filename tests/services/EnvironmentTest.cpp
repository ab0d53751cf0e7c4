// GetEnvironmentVar through the export: the KHX_HOST line, its own tag, and
// silence when the variable is not set.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "ReportCapture.h"
#include "ScopedEnvironment.h"
#include "TessaryModule.h"
#include "tessary.h"

using testing_support::ReportCapture;
using testing_support::ScopedEnvironment;

namespace {

// The name becomes the last part of the test's name, so it has to be unique and made of letters,
// digits or underscores. A nullopt value means the variable is absent, which is a different case
// from an empty string.
struct EnvironmentCase {
    const char* name;
    std::optional<std::string> value;
    int result;
    std::optional<std::string> line;  // nullopt: nothing reported
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.name; }

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Unset and Empty differ: -1 with no line, against 0 with a line that ends after the prefix. The
// 38, 39 and 700 character values must come back whole, and %s%n%d unchanged, which fails if the
// value is used as a format string.
const EnvironmentCase kCases[] = {
    {"Unset", std::nullopt, -1, std::nullopt},
    {"Empty", std::string(), 0, std::string("KHX HOST : ")},
    {"Host", std::string("keyserver.example:6002"), 0, std::string("KHX HOST : keyserver.example:6002")},
    {"ThirtyEight", Repeat('a', 38), 0, "KHX HOST : " + Repeat('a', 38)},
    {"ThirtyNine", Repeat('b', 39), 0, "KHX HOST : " + Repeat('b', 39)},
    {"SeveralHundred", Repeat('c', 700), 0, "KHX HOST : " + Repeat('c', 700)},
    {"PercentSigns", std::string("%s%n%d"), 0, std::string("KHX HOST : %s%n%d")},
};

class EnvironmentReport : public testing::TestWithParam<EnvironmentCase> {
protected:
    testing_support::TessaryModule module_;
};

}  // namespace

TEST_P(EnvironmentReport, ReportsTheValueWithItsOwnTag) {
    const EnvironmentCase& c = GetParam();
    auto getEnvironmentVar = module_.require<TessaryGetEnvironmentVarFn>("GetEnvironmentVar");
    ASSERT_NE(getEnvironmentVar, nullptr);
    ScopedEnvironment variable("KHX_HOST", c.value);
    char argument[] = "ignored";
    // The result must not depend on the argument. Address 1 is not readable, so a call that
    // followed the pointer would fault.
    for (char* pointer : {static_cast<char*>(nullptr), argument, reinterpret_cast<char*>(1)}) {
        ReportCapture capture;
        EXPECT_EQ(getEnvironmentVar(pointer), c.result);
        const auto records = capture.records();
        if (!c.line) {
            EXPECT_TRUE(records.empty());
            // Goes on to the next pointer; a return would leave the other two untried.
            continue;
        }
        // Fatal, because the checks below index records[0].
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, *c.line);
        EXPECT_EQ(records[0].tag, TESSARY_ENVIRONMENT_TAG);
        EXPECT_EQ(records[0].version, TESSARY_MODULE_VERSION);
        EXPECT_EQ(records[0].level, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, EnvironmentReport, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EnvironmentCase>& info) { return info.param.name; });

// getenv reads the runtime's copy of the environment: a variable that only
// the system's copy holds is not set for this report.
TEST(EnvironmentLookup, OnlyTheRuntimesCopyCounts) {
    testing_support::TessaryModule module;
    auto getEnvironmentVar = module.require<TessaryGetEnvironmentVarFn>("GetEnvironmentVar");
    ASSERT_NE(getEnvironmentVar, nullptr);
    ScopedEnvironment unset("KHX_HOST", std::nullopt);
    // Comes after the scoped unset, so that the system's copy holds the variable during the call.
    ASSERT_TRUE(::SetEnvironmentVariableA("KHX_HOST", "system-copy-only"));
    ReportCapture capture;
    EXPECT_EQ(getEnvironmentVar(nullptr), -1);
    EXPECT_TRUE(capture.records().empty());
}
