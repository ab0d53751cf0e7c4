// Keeps account of what a loaded module takes and gives back, by patching
// its imports: every handle, key, stream, library, system text and heap
// block is entered when taken and crossed out when released, so a caller
// can tell exactly what an export left behind. It excuses nothing: whatever
// is still entered was not given back. Also counts the WOW64 redirection
// switches, which the module looks up at run time (GetProcAddress), when it
// keeps account of everything.
//
// One ledger at a time per process, its hooks one rig::HookTable per
// module. Other hooks may be laid over it (made after it, gone before it)
// and call through to it; none lies beneath it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HookTable.h"

namespace rig {

enum class Resource {
    FileHandle,      // CreateFileA, CreateFileW, closed by CloseHandle
    RegistryKey,     // RegOpenKeyExA
    ServiceHandle,   // OpenSCManagerA, OpenServiceA
    InternetRoot,    // InternetOpenA
    InternetHandle,  // InternetOpenUrlA
    Stream,          // fopen, _fsopen, _wfopen
    Library,         // LoadLibraryA
    SystemText,      // FormatMessageA with ALLOCATE_BUFFER, freed by LocalFree
    HeapBlock,       // malloc, calloc, realloc (operator new goes through malloc)
    Count
};

const char* ResourceName(Resource resource);

class ImportLedger {
public:
    // Every resource, and the redirection switches.
    explicit ImportLedger(HMODULE module);
    // Only these. A module whose own allocations would run through the
    // ledger (the test program itself) is not asked for its heap blocks.
    ImportLedger(HMODULE module, std::initializer_list<Resource> kinds);
    ~ImportLedger();
    ImportLedger(const ImportLedger&) = delete;
    ImportLedger& operator=(const ImportLedger&) = delete;

    // Also keeps account of what `other` takes and gives back of `kinds`
    // (a library the module reports through, say), in the same entries.
    // Calls from either go through to the system's functions.
    void alsoOf(HMODULE other, std::initializer_list<Resource> kinds);

    // True when each resource asked for, of each module, has a take and its
    // release patched.
    bool applied() const;
    // Taken and not yet released (a value taken twice counts twice).
    std::size_t live(Resource resource) const;
    // The most live at any one time.
    std::size_t mostLive(Resource resource) const;
    // The values live now, of any of `kinds`.
    std::set<const void*> liveValues(std::initializer_list<Resource> kinds) const;
    // Bytes in the live heap blocks.
    std::size_t liveHeapBytes() const;
    // Successful takes, releases of a live value, and releases of a value
    // the ledger never saw taken, since the ledger was made.
    unsigned long taken(Resource resource) const;
    unsigned long released(Resource resource) const;
    unsigned long strayReleases(Resource resource) const;
    // Calls of the redirection switch (off, and back).
    unsigned long redirectionOffCalls() const;
    unsigned long redirectionRevertCalls() const;
    // Every resource still live, "Stream: 1, RegistryKey: 2"; empty when none.
    std::string leftOpen() const;

private:
    static void Open();
    bool patchAll(HMODULE module, std::initializer_list<Resource> kinds, bool redirection);

    std::vector<std::unique_ptr<HookTable>> tables_;
    bool applied_ = true;
};

}  // namespace rig
