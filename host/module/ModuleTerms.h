// The module's own vocabulary that more than one area reads.
#pragma once

#include "tessary.h"

namespace diag {

// The key type codes, in the order of the server inquiry's counters.
inline constexpr const char* kKeyTypeCodes[3] = {TESSARY_TYPE_CODE_VTX, TESSARY_TYPE_CODE_ZDL, TESSARY_TYPE_CODE_ZQW};

}  // namespace diag
