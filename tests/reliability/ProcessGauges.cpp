/*
 * Measures what the whole process holds, so that two readings can be compared, and checks a
 * thread's file-system redirection. ReadGauges closes what it opens, and falls back to a walk over
 * handle values or memory regions where the system's figure is zero. RedirectionProbe keeps one
 * file on disk while it lives and looks for it under a second path.
 */
#include "ProcessGauges.h"

#include <psapi.h>

#include <cstdio>

namespace testing_support {
namespace {

constexpr int kFreshHandles = 32;

// Handle values in use below `limit` (a handle's value is a multiple of 4).
DWORD CountHandlesBelow(UINT_PTR limit) {
    DWORD count = 0;
    // Starts at 4 because 0 is the null handle; a limit of 12 tries 4 and 8.
    for (UINT_PTR value = 4; value < limit; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

// Committed private memory, region by region: what PrivateUsage counts.
std::size_t CommittedPrivateBytes() {
    std::size_t bytes = 0;
    const char* at = nullptr;
    MEMORY_BASIC_INFORMATION region;
    while (::VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) bytes += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        // Stops if the address wraps round at the top of memory, which would otherwise start the
        // walk again.
        if (next <= at) break;
        at = next;
    }
    return bytes;
}

}  // namespace

Gauges ReadGauges() {
    Gauges g;
    ::GetProcessHandleCount(::GetCurrentProcess(), &g.handles);
    // The batch is held open together, so each event has a different value, and it is made after
    // the count above so as not to be part of it.
    HANDLE fresh[kFreshHandles];
    for (HANDLE& h : fresh) {
        h = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (reinterpret_cast<UINT_PTR>(h) > g.nextHandle) g.nextHandle = reinterpret_cast<UINT_PTR>(h);
    }
    for (HANDLE h : fresh) ::CloseHandle(h);
    // Wine does not count them: look at every value up to the fresh ones.
    if (g.handles == 0) g.handles = CountHandlesBelow(g.nextHandle + 4 * kFreshHandles);
    if (FILE* f = std::fopen("NUL", "rb")) {
        g.nextFileNumber = _fileno(f);
        std::fclose(f);
    }
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&counters),
                               sizeof counters)) {
        g.privateBytes = counters.PrivateUsage;
    }
    // Wine leaves PrivateUsage at 0 for its own processes: count the regions.
    if (g.privateBytes == 0) g.privateBytes = CommittedPrivateBytes();
    return g;
}

RedirectionProbe::RedirectionProbe() {
    char wow64[MAX_PATH];
    char windows[MAX_PATH];
    if (::GetSystemWow64DirectoryA(wow64, MAX_PATH) == 0 || ::GetSystemWindowsDirectoryA(windows, MAX_PATH) == 0) {
        oneView_ = true;  // 32-bit Windows: nothing is redirected
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "\\tessary-redirection-probe-%lu", ::GetCurrentProcessId());
    const std::string probe = std::string(wow64) + name;
    HANDLE file = ::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Both paths stay empty, so usable() is false and the destructor deletes nothing.
    if (file == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(file);
    probePath_ = probe;
    // Without redirection this path leads to the real system32, where the probe was not put, so
    // the lookup in redirected() fails.
    redirectedPath_ = std::string(windows) + "\\system32" + name;
}

RedirectionProbe::~RedirectionProbe() {
    if (!probePath_.empty()) ::DeleteFileA(probePath_.c_str());
}

bool RedirectionProbe::redirected() const {
    return oneView_ || ::GetFileAttributesA(redirectedPath_.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace testing_support
