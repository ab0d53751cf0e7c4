// What the driver suites share beyond the machine-state kit (rig/machine):
// the processor identifiers, the console capture and the system's texts.
#pragma once

#include <windows.h>

#include <string>

#include "MachineState.h"

namespace driver_testing {

// Processor identifiers of the two kinds of machine.
extern const char kIdentifier32[];
extern const char kIdentifier64[];

// The system's message text for `code`, as ReportSystemError forwards it.
std::string SystemText(DWORD code);

// The machine state itself comes from the shared kit.
using rig::DriverFolders;
using rig::RegistryValue;
using rig::ScopedParallelDevice;
using rig::SystemDriverKey;
using rig::Text;
using rig::UsbClassKey;
using rig::View;

// Standard output of the C runtime (the one the module shares) sent to a
// file for the lifetime of the object, unbuffered, so that what is printed
// is in the file at once.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // What reached standard output so far, line ends as "\n".
    std::string text() const;

private:
    std::string path_;
    int saved_ = -1;
};

// Counts the non-overlapping occurrences of `part` in `text`.
int CountOf(const std::string& text, const std::string& part);

}  // namespace driver_testing
