// What one module asks of the system while the object lives, call by call:
// each system function that an inquiry uses is patched in the module's
// import table (rig::ImportPatch) and writes one entry with the arguments
// that choose what the call does (paths, access, share mode, disposition,
// key and value names, rooms, services and their access, addresses and open
// flags, the agent, the message flags and language), and each report line
// is entered where it was sent. Handles are entered by what they were opened
// for, so that two runs in the same machine state give the same record.
//
// One record at a time per process.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace bench {

enum class RecordScope {
    Inquiry,  // every patched call and the report lines
    WebCalls, // WinINet and the document's file only: the readers and the lines have no bare counterpart
};

class CallRecord {
public:
    CallRecord(HMODULE module, RecordScope scope);
    ~CallRecord();
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

    // The functions the module imports and the record patched.
    const std::vector<std::string>& patched() const;
    std::vector<std::string> entries() const;

private:
    struct Patches;
    Patches* patches_;
};

// The first entry where the two records part, "" when they are the same.
std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

}  // namespace bench
