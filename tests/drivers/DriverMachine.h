// What the driver suites share beyond the machine-state kit (rig/machine):
// the processor identifiers, the console capture and the system's texts.
#pragma once

#include <windows.h>

#include <string>

#include "MachineDevice.h"
#include "MachineDriverFiles.h"
#include "MachineRegistry.h"
#include "StdoutCapture.h"
#include "SystemText.h"

namespace testing_support {

// Processor identifiers of the two kinds of machine.
extern const char kIdentifier32[];
extern const char kIdentifier64[];

// The system's text for `code`, as ReportSystemError forwards it.
using rig::SystemText;

// The machine state itself comes from the shared kit.
using rig::DriverFolders;
using rig::RegistryValue;
using rig::ScopedParallelDevice;
using rig::SystemDriverKey;
using rig::Text;
using rig::UsbClassKey;
using rig::View;

// Standard output of the C runtime (the one the module shares) captured for
// the lifetime of the object, unbuffered, so that what is printed is there
// at once (a sink reads it during the call).
class ConsoleCapture {
public:
    // What reached standard output so far, as written.
    std::string text() const {
        seen_ += capture_.drain();
        return seen_;
    }

private:
    mutable rig::StdoutCapture capture_{rig::StdoutCapture::Buffering::Off};
    mutable std::string seen_;
};

// Counts the non-overlapping occurrences of `part` in `text`.
int CountOf(const std::string& text, const std::string& part);

}  // namespace testing_support
