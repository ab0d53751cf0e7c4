// The licence counts as numbers.
#pragma once

#include <optional>
#include <string>

namespace diag {

// A licence count (a hard limit, the licences in use) as a number; empty
// when the text is not a plain decimal one.
std::optional<long long> LicenceCount(const std::string& text);

}  // namespace diag
