// The module writes one line of its own to standard output ("64 bit
// machine"), through the C runtime it shares with the host. While the
// inquiries run, the runtime's standard output goes to a temporary file
// (rig's StdoutCapture), so that this text can be shown as the module's and
// never mixes into a JSON document; the host writes its own output through
// its Output, which holds a copy of the real one.
#pragma once

#include <string>

#include "StdoutCapture.h"

namespace diag {

class ModuleConsole {
public:
    // What the module wrote since the last call (its buffer flushed first),
    // as UTF-8.
    std::string drain();
    // Why the module's console text cannot be read back (it is set aside,
    // never mixed into the output); empty when it is captured.
    std::string lost() const;

private:
    rig::StdoutCapture capture_;
};

}  // namespace diag
