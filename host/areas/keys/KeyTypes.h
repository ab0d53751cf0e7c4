// The licence counts as numbers.
#pragma once

#include <optional>
#include <string>

namespace diag {

// A licence count (a hard limit, the licences in use) as a number: decimal
// digits, with white space around them or not; empty for any other text
// and for a number past 64 bits.
std::optional<unsigned long long> LicenceCount(const std::string& text);

}  // namespace diag
