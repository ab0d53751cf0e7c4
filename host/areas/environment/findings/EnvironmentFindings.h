// The KHX_HOST area: what GetEnvironmentVar decodes to, and the area's
// findings as the doctor judges them.
#pragma once

#include <optional>
#include <string>

#include "tessary.h"

namespace diag {

struct EnvironmentValue {
    const char* variable = TESSARY_HOST_VARIABLE;
    bool set = false;
    std::optional<std::string> value;  // as the line carries it; empty: no line
};

struct EnvironmentFindings {
    bool ran = false;
    bool exportMissing = false;
    std::string skipped;
    bool set = false;
    std::string value;
};

}  // namespace diag
