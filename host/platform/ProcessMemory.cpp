#include <windows.h>
#include <psapi.h>

#include "ProcessMemory.h"

#include <algorithm>

namespace diag {

std::size_t ProcessMemoryBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&counters),
                                sizeof counters)) {
        return 0;
    }
    // Wine leaves the private bytes at 0 for its own processes.
    return std::max<std::size_t>(counters.WorkingSetSize, counters.PrivateUsage);
}

}  // namespace diag
