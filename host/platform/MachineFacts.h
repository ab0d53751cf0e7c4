// The facts a report names the machine by: Windows and its version, the
// processor identifier and the kind of machine (as Windows and, once the run
// has asked the module's contract, as the module sees it), the time of the run, the computer name, and the versions of the
// module and the host.
#pragma once

#include <optional>
#include <string>

struct _SYSTEMTIME;

namespace diag {

struct MachineFacts {
    std::string computerName;
    std::string windowsVersion;
    std::string processorIdentifier;
    bool windows64Bit = false;
    // What the module's test of the identifier says (ModuleSees64Bit, set
    // by the run); none when no module was loaded.
    std::optional<bool> moduleSees64Bit;
    std::string time;           // UTC, ISO 8601
    // Tessary.dll's file version; without a version resource, the version
    // its lines carry; empty when neither is known.
    std::string moduleVersion;
    std::string hostVersion;
};

// `modulePath` (UTF-8) empty: no module was loaded. `lineVersion`: the
// version the module's first line carried, for a module without a version
// resource.
MachineFacts ReadMachineFacts(const std::string& modulePath, const std::string& lineVersion);

// What Windows says: a 32-bit process under WOW64.
bool WindowsIs64Bit();
// %PROCESSOR_IDENTIFIER%, expanded as the module expands it, in UTF-8.
std::string ProcessorIdentifier();

// A system time (the system's SYSTEMTIME) as UTC, ISO 8601.
std::string UtcText(const _SYSTEMTIME& time);

// When the file at `path` (ANSI) was last written, UTC, ISO 8601; empty when
// that cannot be read.
std::string FileWrittenTime(const std::string& path);  // `path` in UTF-8

}  // namespace diag
