#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "BareInquiries.h"
#include "Owners.h"
#include "ReportEntries.h"
#include "tessary.h"

namespace bench {
namespace {

constexpr char kUsbClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}";
constexpr char kSystemDriverKey[] = "SOFTWARE\\Ostrell Technologies\\Quorvane System Driver";

bool Is64BitMachine() {
    char identifier[250];
    ::ExpandEnvironmentStringsA("%PROCESSOR_IDENTIFIER%", identifier, sizeof identifier);
    identifier[4] = '\0';
    return std::strcmp(identifier, "AMD6") == 0 || std::strcmp(identifier, "IA64") == 0 ||
           std::strcmp(identifier, "EM64") == 0;
}

// Redirection off for this thread while the object lives, as the module
// switches it: through entries looked up at run time.
class RedirectionOff {
public:
    RedirectionOff() : kernel_(::LoadLibraryA("kernel32.dll")) {
        std::printf("64 bit machine\n");
        auto disable = reinterpret_cast<BOOL(WINAPI*)(PVOID*)>(
            reinterpret_cast<void*>(::GetProcAddress(kernel_.get(), "Wow64DisableWow64FsRedirection")));
        if (disable != nullptr) switched_ = disable(&saved_) != FALSE;
    }
    ~RedirectionOff() {
        std::printf("64 bit machine\n");
        auto revert = reinterpret_cast<BOOL(WINAPI*)(PVOID)>(
            reinterpret_cast<void*>(::GetProcAddress(kernel_.get(), "Wow64RevertWow64FsRedirection")));
        if (switched_ && revert != nullptr) revert(saved_);
    }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    UniqueLibrary kernel_;
    PVOID saved_ = nullptr;
    bool switched_ = false;
};

std::string DriverPath(const char* suffix) {
    char windows[MAX_PATH] = "";
    ::GetSystemWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + suffix;
}

void ReportFile(const std::string& path, const char* presentLine) {
    UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD high = 0;
    const DWORD size = ::GetFileSize(file.get(), &high);
    file.reset();
    char sizeText[50];
    std::snprintf(sizeText, sizeof sizeText, "File Size is %d bytes\n", static_cast<int>(size));
    ReportAndFlush(presentLine);
    ReportAndFlush(sizeText);
}

int UsbPair() {
    const std::string path32 = DriverPath("\\system32\\drivers\\QRVANUSB.SYS");
    const std::string path64 = DriverPath("\\system32\\drivers\\QVDUSB64.SYS");
    UniqueStream file32(std::fopen(path32.c_str(), "r"));
    UniqueStream file64(std::fopen(path64.c_str(), "r"));
    if (!file32 && !file64) {
        const DWORD code = ::GetLastError();
        ReportAndFlush("DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present");
        ReportSystemText(code);
        return 0;
    }
    if (file32) ReportFile(path32, "DRIVER FILE : QRVANUSB.SYS Present");
    if (file64) ReportFile(path64, "DRIVER FILE : QVDUSB64.SYS Present");
    return DriverFileFound;
}

int ParallelPair() {
    const std::string path32 = DriverPath("\\system32\\drivers\\QUORVANE.SYS");
    const std::string path64 = DriverPath("\\system32\\drivers\\QUORVANE64.SYS");
    UniqueStream file32(std::fopen(path32.c_str(), "r"));
    UniqueStream file64(std::fopen(path64.c_str(), "r"));
    if (!file32) {
        const DWORD code = ::GetLastError();
        ReportAndFlush("DRIVER FILE : Quorvane.sys is not present");
        ReportSystemText(code);
        return 0;
    }
    ReportFile(path32, "DRIVER FILE : Quorvane.SYS Present");
    if (file64) ReportFile(path64, "DRIVER FILE : Quorvane64.SYS Present");
    return ParallelDriverFileFound;
}

std::string ReadText(HKEY key, const char* value) {
    char data[255] = "";
    DWORD size = sizeof data - 1;
    if (::RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
        return std::string();
    data[size < sizeof data ? size : sizeof data - 1] = '\0';
    return data;
}

void UsbRegistration() {
    UniqueRegKey classKey;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsbClassKey, 0, KEY_READ, classKey.put()) != ERROR_SUCCESS) return;
    DWORD subkeys = 0;
    if (::RegQueryInfoKeyA(classKey.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        subkeys == 0)
        return;
    int found = 0;
    for (DWORD index = 0; index < subkeys; ++index) {
        char name[255];
        DWORD length = sizeof name;
        if (::RegEnumKeyExA(classKey.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        UniqueRegKey instance;
        const std::string path = std::string(kUsbClassKey) + "\\" + name;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, instance.put()) != ERROR_SUCCESS) continue;
        const std::string description = ReadText(instance.get(), "DriverDesc");
        if (description == "Delvora USB Vantorix/Zandarel") found |= 1;
        if (description == "Delvora Quorvane Hardware Key") found |= 2;
    }
    if (found == 0) ReportAndFlush(TESSARY_LINE_NOT_REGISTERED);
}

int SystemDriverVersion() {
    UniqueRegKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSystemDriverKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return 0;
    char line[256];
    std::snprintf(line, sizeof line, TESSARY_LINE_DRIVER_VERSION_PREFIX "%s", ReadText(key.get(), "CurrentVersion").c_str());
    ReportAndFlush(line);
    return SystemDriverKeyFound;
}

void ParallelDevice() {
    UniqueFileHandle device(::CreateFileA("\\\\.\\OSTLDRV1", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ReportAndFlush(device ? TESSARY_LINE_DEVICE_OPENED
                          : TESSARY_LINE_DEVICE_NOT_OPENED);
}

int Probes() {
    int bits = UsbPair() | ParallelPair();
    UsbRegistration();
    bits |= SystemDriverVersion();
    ParallelDevice();
    return bits | DeviceProbeDone;
}

}  // namespace

int BareDriverInquiry() {
    BeginSection();
    if (!Is64BitMachine()) return Probes();
    RedirectionOff off;
    return Probes();
}

}  // namespace bench
