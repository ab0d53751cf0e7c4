// How much memory this process holds, for a wait that must not let work it
// gave up on grow without bound (a server inquiry whose server never stops
// sending: the system's internet library keeps what it receives).
#pragma once

#include <cstddef>

namespace diag {

// The bytes this process holds: its working set, or its private bytes where
// the system counts more of those.
std::size_t ProcessMemoryBytes();

}  // namespace diag
