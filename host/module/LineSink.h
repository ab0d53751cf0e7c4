// The host's sink in vestrial.dll: every record the module sends during an
// inquiry is collected and handed on at once to a listener (the live text),
// so lines show as they come.
#pragma once

#include <functional>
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
    // Unregisters it, before vestrial.dll can go.
    ~LineSink();
    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    // The lines taken since the last call.
    std::vector<ModuleLine> take();
    int sections() const { return sections_; }

private:
    static int __cdecl Receive(void* context, const VestrialRecord* record);

    rig::SetSinkFn setSink_;
    Listener listener_;
    std::vector<ModuleLine> lines_;
    int sections_ = 0;
};

}  // namespace diag
