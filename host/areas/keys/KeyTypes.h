// The document's KeyType texts and the codes the readers store for them,
// and the licence counts as numbers.
#pragma once

#include <optional>
#include <string>

namespace diag {

// Null for a KeyType text the readers do not take (compared whole).
const char* KeyTypeCodeFor(const std::string& keyType);

// A licence count (a hard limit, the licences in use) as a number; empty
// when the text is not a plain decimal one.
std::optional<long long> LicenceCount(const std::string& text);

}  // namespace diag
