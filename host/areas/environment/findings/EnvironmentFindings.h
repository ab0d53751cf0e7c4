// The KHX_HOST area: what GetEnvironmentVar decodes to, which its rules
// judge as it stands.
#pragma once

#include <optional>
#include <string>

#include "tessary.h"

namespace diag {

struct EnvironmentValue {
    // Whether the inquiry ran, and if not, why (from its record).
    bool ran = false;
    bool exportMissing = false;
    std::string skipped;
    bool set = false;
    std::optional<std::string> value;  // as the line carries it; empty: no line
    const char* variable = TESSARY_HOST_VARIABLE;
};

}  // namespace diag
