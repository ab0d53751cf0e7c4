// The KHX_HOST area: its AreaSpec, and the rules its value is judged by.
#pragma once

#include "AreaSpec.h"
#include "EnvironmentFindings.h"

namespace diag {

const AreaSpec& EnvironmentArea();

const AreaRules<EnvironmentValue>& EnvironmentRules();

}  // namespace diag
