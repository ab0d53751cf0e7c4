// The module's own vocabulary that more than one area reads.
#pragma once

namespace diag {

// The key type codes, in the order of the server inquiry's counters.
extern const char* const kKeyTypeCodes[3];

}  // namespace diag
