// What one module asks of WinINet and of the document's file while the
// object lives, call by call: each of those imports is hooked (one
// rig::HookTable) and enters the arguments that choose what the call does
// (the agent and access, the addresses, rooms and open flags, the file's
// access, share mode, disposition and flags, its check and emptying, the
// sizes read and written). Handles are entered by what they were opened for,
// and files by the last part of their full path, so that two runs against
// the same server give the same record. One record at a time per process.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "HookTable.h"

namespace bench {

class CallRecord {
public:
    explicit CallRecord(HMODULE module);
    ~CallRecord();
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

    // The hooks that found no import, "a, b"; empty when every one holds.
    std::string missing() const { return hooks_->missing(); }
    std::vector<std::string> entries() const;

private:
    std::unique_ptr<rig::HookTable> hooks_;
};

// The first entry where the two records part, "" when they are the same.
std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

}  // namespace bench
