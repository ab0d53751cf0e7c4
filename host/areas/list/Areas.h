// Every area of the doctor, in the order it judges and reports them.
#pragma once

#include <vector>

#include "AreaSpec.h"

namespace diag {

using AreaSpecs = std::vector<const AreaSpec*>;

const AreaSpecs& Areas();

}  // namespace diag
