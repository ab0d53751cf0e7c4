// The host's sink in vestrial.dll: every record the module sends during an
// inquiry is collected and handed on at once to a listener (the live text),
// so lines show as they come. The module may send from a thread the host
// has stopped waiting for (a server inquiry past its deadline): `close`
// drops whatever comes after, and such a sink is never unregistered nor
// freed, since the module may still be about to call it.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "InquiryRecord.h"
#include "ModuleLibrary.h"

namespace diag {

class LineSink {
public:
    using Listener = std::function<void(const ModuleLine&)>;

    // Registers the sink; with `alsoLog`, vestrial.dll also writes each
    // record to its VESTRIAL_LOG file.
    LineSink(rig::SetSinkFn setSink, bool alsoLog, Listener listener);
    // Unregisters it, before vestrial.dll can go (not once closed).
    ~LineSink();
    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    // The lines taken since the last call.
    std::vector<ModuleLine> take();
    // From now on every record is dropped.
    void close();

private:
    // What vestrial.dll calls back into.
    struct Gate {
        std::mutex mutex;
        bool closed = false;
        Listener listener;
        std::vector<ModuleLine> lines;
    };
    static int __cdecl Receive(void* context, const VestrialRecord* record);

    rig::SetSinkFn setSink_;
    Gate* gate_;
};

}  // namespace diag
