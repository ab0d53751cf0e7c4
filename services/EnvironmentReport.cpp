// GetEnvironmentVar: which key server the key clients of this machine are
// directed to.
#include <cstdlib>

#include "LineText.h"
#include "ReportChannel.h"
#include "tessary.h"

namespace tessary {

namespace {

constexpr char kVariable[] = TESSARY_HOST_VARIABLE;
// This one line carries its own tag; every other line carries ModuleTag.
constexpr char kEnvironmentTag[] = TESSARY_ENVIRONMENT_TAG;

}  // namespace

}  // namespace tessary

// The export, at global scope where tessary.h declares it.
using namespace tessary;

extern "C" int __cdecl GetEnvironmentVar(char* /*unused*/) {
    const char* value = std::getenv(kVariable);
    if (value == nullptr) return -1;
    // The whole value is reported, however long.
    const LineText line = LineText::Format(TESSARY_LINE_HOST_VARIABLE_PREFIX "%s", value);
    ReportLine(line.c_str(), kEnvironmentTag);
    return 0;
}
