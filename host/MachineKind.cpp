// The module tells a 64-bit machine by the first four characters of
// %PROCESSOR_IDENTIFIER% ("AMD6", "IA64", "EM64"); the host asks Windows.
#include <windows.h>

#include <cstring>

#include "Encoding.h"
#include "Inquiries.h"

namespace diag {
namespace {

const char* const kModulePrefixes[] = {"AMD6", "IA64", "EM64"};

}  // namespace

// The match is exact in case and place. "AMD64 Family 25" starts with "AMD6" and gives true, while
// "Intel64 Family 6" starts with "Inte" and gives false. An identifier shorter than four
// characters, even an empty one, compares unequal and does not throw.
bool ModuleSees64Bit(const std::string& identifier) {
    for (const char* prefix : kModulePrefixes) {
        if (identifier.compare(0, 4, prefix) == 0) return true;
    }
    return false;
}

bool WindowsIs64Bit() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    // The flag comes back TRUE for a 32-bit process on 64-bit Windows. If the export is missing or
    // the call fails, the answer is false.
    return isWow64 != nullptr && isWow64(::GetCurrentProcess(), &wow64) && wow64;
}

std::string ProcessorIdentifier() {
    // Read as the module reads it: the expansion of the variable.
    char text[250];
    const DWORD length = ::ExpandEnvironmentStringsA("%PROCESSOR_IDENTIFIER%", text, sizeof text);
    // The returned length counts the closing NUL, so a length equal to the buffer still fits; a
    // larger one is the size needed. An undefined variable stays unexpanded, and that text matches
    // no prefix.
    return length > 0 && length <= sizeof text ? Utf8FromAnsi(text) : std::string();
}

std::string MachineKindNote(const std::string& identifier, bool windowsIs64Bit) {
    const bool module64 = ModuleSees64Bit(identifier);
    // A note is due when the two views differ; when they agree, the text is empty.
    if (windowsIs64Bit && !module64) {
        return "This is 64-bit Windows, but the processor identifier \"" + identifier +
               "\" does not begin with AMD6, IA64 or EM64, so the module took the machine for a 32-bit one: it "
               "looked with redirection on, in the 32-bit view (SysWOW64\\drivers), not in System32\\drivers "
               "where 64-bit Windows keeps its drivers; the parallel and USB inquiries looked only for the 32-bit "
               "file names.";
    }
    if (!windowsIs64Bit && module64) {
        return "This is 32-bit Windows, but the processor identifier \"" + identifier +
               "\" made the module take it for a 64-bit machine: the parallel and USB inquiries looked only at the "
               "64-bit file names.";
    }
    return {};
}

}  // namespace diag
