// The module's own vocabulary that more than one area reads.
#pragma once

#include <string>

#include "tessary.h"

namespace diag {

// The KeyType texts the readers take and their codes, in the order of the
// server inquiry's counters.
inline constexpr TessaryKeyType kKeyTypes[TESSARY_KEY_TYPE_COUNT] = TESSARY_KEY_TYPES;

// The code the readers store for a KeyType text (compared whole); null for a
// text they do not take.
const char* KeyTypeCodeFor(const std::string& keyType);

}  // namespace diag
