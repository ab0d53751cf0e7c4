// The module tells a 64-bit machine by the first four characters of
// %PROCESSOR_IDENTIFIER% ("AMD6", "IA64", "EM64"); the host asks Windows.
#include <windows.h>

#include <cstring>

#include "Inquiries.h"

namespace diag {
namespace {

const char* const kModulePrefixes[] = {"AMD6", "IA64", "EM64"};

bool ModuleSees64Bit(const std::string& identifier) {
    for (const char* prefix : kModulePrefixes) {
        if (identifier.compare(0, 4, prefix) == 0) return true;
    }
    return false;
}

}  // namespace

std::string MachineKindNote(const std::string& identifier, bool windowsIs64Bit) {
    const bool module64 = ModuleSees64Bit(identifier);
    if (windowsIs64Bit && !module64) {
        return "This is 64-bit Windows, but the processor identifier \"" + identifier +
               "\" does not begin with AMD6, IA64 or EM64, so the module took the machine for a 32-bit one: it "
               "looked with redirection on (the 32-bit view, SysWOW64\\drivers) and, for the parallel and USB "
               "inquiries, only at the 32-bit file names. The 64-bit driver files were not looked at.";
    }
    if (!windowsIs64Bit && module64) {
        return "This is 32-bit Windows, but the processor identifier \"" + identifier +
               "\" made the module take it for a 64-bit machine: the parallel and USB inquiries looked only at the "
               "64-bit file names.";
    }
    return {};
}

}  // namespace diag
