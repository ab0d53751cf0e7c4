// The module tells a 64-bit machine by the first four characters of
// %PROCESSOR_IDENTIFIER% ("AMD6", "IA64", "EM64"); the host asks Windows.
#include <windows.h>

#include "MachineKind.h"

#include "Encoding.h"

namespace diag {
namespace {

const char* const kModulePrefixes[] = {"AMD6", "IA64", "EM64"};

}  // namespace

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
    return isWow64 != nullptr && isWow64(::GetCurrentProcess(), &wow64) && wow64;
}

std::string ProcessorIdentifier() {
    // Read as the module reads it: the expansion of the variable.
    char text[250];
    const DWORD length = ::ExpandEnvironmentStringsA("%PROCESSOR_IDENTIFIER%", text, sizeof text);
    return length > 0 && length <= sizeof text ? Utf8FromAnsi(text) : std::string();
}

}  // namespace diag
