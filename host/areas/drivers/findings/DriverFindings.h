// The key drivers area: what one driver inquiry (GetDriverStatus,
// GetParallelDriverStatus, GetUSBDriverStatus) decodes to, and the area's
// findings over the three, as the doctor judges them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace diag {

enum class DriverExport { Combined, Parallel, Usb };

// One result bit and what it says for the export that returned it.
struct DriverBit {
    const char* name;
    int bit;
    bool set;
    const char* meaning;
};

struct DriverStatus {
    DriverExport which = DriverExport::Combined;
    std::vector<DriverBit> bits;  // the bits the export may set
    std::optional<bool> deviceOpened;  // empty: no device line came
    std::optional<std::string> systemDriverVersion;  // empty: no registry key
    bool usbKeyRegistered = true;  // false: the module said no USB device instance carries a key driver
    std::string usbRegistration;   // what the line (or its absence) says
    std::string processorIdentifier;
    bool windows64Bit = false;
    bool kindMisread = false;  // the module's 64-bit test disagrees with Windows
};

struct DriverFindings {
    bool ran = false;              // all three driver inquiries ran
    bool exportMissing = false;
    std::string skipped;           // why one did not run
    bool windows64 = false;        // what Windows says
    std::string processorIdentifier;
    bool kindMisread = false;      // the module's 64-bit test disagrees with Windows
    // The files for the module's kind of machine, as GetUSBDriverStatus and
    // GetParallelDriverStatus found them.
    bool usbFile = false;
    bool parallelFile = false;
    bool systemDriverKey = false;
    std::string systemDriverVersion;
    bool deviceOpened = false;
    bool usbKeyRegistered = true;  // false: the module said no USB device instance carries a key driver
    std::string usbRegistration;   // the decoded text
};

}  // namespace diag
