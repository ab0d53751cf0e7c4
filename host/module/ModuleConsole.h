// The module writes one line of its own to standard output ("64 bit
// machine"), through the C runtime it shares with the host. While the
// inquiries run, the runtime's standard output goes to a temporary file, so
// that this text can be shown as the module's and never mixes into a JSON
// document; the host writes its own output through its Output, which holds
// a copy of the real one.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "Owners.h"

namespace diag {

class ModuleConsole {
public:
    ModuleConsole();
    // Flushes what is pending, gives standard output back, removes the file.
    ~ModuleConsole();
    ModuleConsole(const ModuleConsole&) = delete;
    ModuleConsole& operator=(const ModuleConsole&) = delete;

    // What the module wrote since the last call (its buffer flushed first),
    // as UTF-8.
    std::string drain();

private:
    int savedStdout_ = -1;
    std::wstring path_;
    UniqueFileHandle reader_;
};

}  // namespace diag
