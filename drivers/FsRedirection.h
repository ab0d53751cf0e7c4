// The WOW64 file-system redirection switch: on 64-bit Windows a 32-bit
// process sees syswow64 in place of system32 unless it switches redirection
// off for its thread. The entries are looked up at run time, so the module
// also loads where kernel32 lacks them.
#pragma once

#include "Owners.h"

namespace tessary {

struct FsRedirectionState {
    rig::UniqueLibrary kernel32;     // loaded for the switch, freed by the revert
    void* savedValue = nullptr; // what the switch-off stored, handed back to the revert
    bool switchedOff = false;   // the switch-off call was made
};

// Writes "64 bit machine\n" to standard output, then switches redirection
// off for the calling thread when the system has the entry.
void DisableFsRedirection(FsRedirectionState& state);

// Restores the redirection that DisableFsRedirection found, then frees the
// library. Safe to call again: the second call does nothing.
void RevertFsRedirection(FsRedirectionState& state);

// The console line of a 64-bit machine, written once per switch-off.
void WriteMachineConsoleLine();

// Redirection off for the lifetime of the object: restored on every path.
class FsRedirectionOff {
public:
    FsRedirectionOff() { DisableFsRedirection(state_); }
    ~FsRedirectionOff() { RevertFsRedirection(state_); }
    FsRedirectionOff(const FsRedirectionOff&) = delete;
    FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;

private:
    FsRedirectionState state_;
};

}  // namespace tessary
