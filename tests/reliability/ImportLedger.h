// Counts what Tessary.dll opens and closes, by patching its imports: every
// handle, key, stream, library, system text and heap block it takes is
// entered in a ledger and crossed out when released, so a test can tell
// exactly what an export left behind. Also counts the WOW64 redirection
// switches, which the module looks up at run time (GetProcAddress).
// One ledger at a time per process.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ImportPatch.h"

namespace reliability {

enum class Resource {
    FileHandle,      // CreateFileA
    RegistryKey,     // RegOpenKeyExA
    ServiceHandle,   // OpenSCManagerA, OpenServiceA
    InternetRoot,    // InternetOpenA: one per inquiry, closed when it ends
    InternetHandle,  // InternetOpenUrlA
    Stream,          // fopen, _fsopen
    Library,         // LoadLibraryA
    SystemText,      // FormatMessageA with ALLOCATE_BUFFER, freed by LocalFree
    HeapBlock,       // malloc, calloc, realloc (operator new goes through malloc)
    Count
};

const char* ResourceName(Resource resource);

class ImportLedger {
public:
    explicit ImportLedger(HMODULE module);
    ~ImportLedger();
    ImportLedger(const ImportLedger&) = delete;
    ImportLedger& operator=(const ImportLedger&) = delete;

    // Taken and not yet released.
    std::size_t live(Resource resource) const;
    // Bytes in the live heap blocks.
    std::size_t liveHeapBytes() const;
    // Successful takes since the ledger was made.
    unsigned long taken(Resource resource) const;
    // Calls of the redirection switch (off, and back).
    unsigned long redirectionOffCalls() const;
    unsigned long redirectionRevertCalls() const;
    // Every resource still live, "Stream: 1, RegistryKey: 2"; empty when none.
    std::string leftOpen() const;

private:
    std::vector<std::unique_ptr<testing_support::ImportPatch>> patches_;
};

}  // namespace reliability
