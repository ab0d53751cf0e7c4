#include "MachineFacts.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "Encoding.h"
#include "Owners.h"
#include "tessary.h"

namespace diag {
namespace {

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return ::GetComputerNameW(name, &size) ? Utf8FromWide(std::wstring_view(name, size)) : std::string();
}

// A text value of the 64-bit registry view's CurrentVersion key.
std::string CurrentVersionText(HKEY key, const wchar_t* name) {
    wchar_t text[256];
    DWORD size = sizeof text - sizeof text[0];
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    const std::size_t length = size / sizeof text[0];
    text[length < 256 ? length : 255] = L'\0';
    return Utf8FromWide(text);
}

std::string WindowsVersion() {
    // RtlGetVersion tells the true version, which GetVersionEx hides from
    // programs without a manifest.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto getVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    std::string number;
    if (getVersion != nullptr && getVersion(&info) == 0) {
        number = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
                 std::to_string(info.dwBuildNumber);
    }
    rig::UniqueRegKey key;
    std::string product;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                        KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS) {
        product = CurrentVersionText(key.get(), L"ProductName");
    }
    if (product.empty()) return number;
    return number.empty() ? product : product + " " + number;
}

std::string UtcTime() {
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    return UtcText(now);
}

// The file version of the version resource's fixed part.
std::string FileVersion(const std::string& path) {
    if (path.empty()) return {};
    DWORD ignored = 0;
    const std::wstring wide = WideFromUtf8(path);
    const DWORD size = ::GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> data(size);
    // Will point into data, not to a copy, so data has to live until the numbers are read.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoW(wide.c_str(), 0, size, data.data()) ||
        !::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
        length < sizeof *fixed) {
        return {};
    }
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace

bool WindowsIs64Bit() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64 != nullptr && isWow64(::GetCurrentProcess(), &wow64) && wow64;
}

std::string ProcessorIdentifier() {
    // Read as the module reads it: the expansion of the variable, whole
    // however long.
    constexpr wchar_t kVariable[] = L"%" TESSARY_MACHINE_VARIABLE "%";
    std::vector<wchar_t> text(256);
    for (int tries = 0; tries < 4; ++tries) {
        const DWORD needed = ::ExpandEnvironmentStringsW(kVariable, text.data(), static_cast<DWORD>(text.size()));
        if (needed == 0) return {};
        if (needed <= text.size()) return Utf8FromWide(text.data());
        text.resize(needed);
    }
    return {};
}

// Formats the fields as they stand, with no time zone conversion, so the caller must pass UTC. A
// four-digit year gives 20 characters, such as "2024-03-05T07:08:09Z".
std::string UtcText(const SYSTEMTIME& now) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth,
                                     now.wDay, now.wHour, now.wMinute, now.wSecond);
    return length > 0 && static_cast<std::size_t>(length) < sizeof text ? std::string(text) : std::string();
}

MachineFacts ReadMachineFacts(const std::string& modulePath, const std::string& lineVersion) {
    MachineFacts facts;
    facts.computerName = ComputerName();
    facts.windowsVersion = WindowsVersion();
    facts.processorIdentifier = ProcessorIdentifier();
    facts.windows64Bit = WindowsIs64Bit();
    facts.time = UtcTime();
    facts.moduleVersion = FileVersion(modulePath);
    if (facts.moduleVersion.empty()) facts.moduleVersion = lineVersion;
    facts.hostVersion = TESSARY_RELEASE_VERSION;
    return facts;
}

std::string FileWrittenTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    SYSTEMTIME written;
    if (!::GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data) ||
        !::FileTimeToSystemTime(&data.ftLastWriteTime, &written)) {
        return {};
    }
    return UtcText(written);
}

}  // namespace diag
