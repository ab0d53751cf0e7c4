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

constexpr char kUsbClassKey[] = TESSARY_USB_CLASS_KEY;
constexpr char kSystemDriverKey[] = TESSARY_SYSTEM_DRIVER_KEY;

// The first four characters of the identifier, as the module reads them:
// an expansion that fails leaves no prefix, a longer one is expanded again
// into room of its own size.
bool Is64BitMachine() {
    constexpr char kVariable[] = "%PROCESSOR_IDENTIFIER%";
    constexpr DWORD kRoom = 250;
    char identifier[kRoom];
    std::string prefix;
    const DWORD needed = ::ExpandEnvironmentStringsA(kVariable, identifier, kRoom);
    if (needed != 0 && needed <= kRoom) {
        prefix.assign(identifier, ::strnlen(identifier, 4));
    } else if (needed > kRoom) {
        std::string longer(needed, '\0');
        const DWORD again = ::ExpandEnvironmentStringsA(kVariable, &longer[0], needed);
        if (again != 0 && again <= needed) prefix.assign(longer.c_str(), ::strnlen(longer.c_str(), 4));
    }
    return prefix == "AMD6" || prefix == "IA64" || prefix == "EM64";
}

// Redirection off for this thread while the object lives, as the module
// switches it: the console line first, the entries looked up at run time,
// and the revert made whenever the switch-off was called.
class RedirectionOff {
public:
    RedirectionOff() {
        std::printf("64 bit machine\n");
        kernel_.reset(::LoadLibraryA("kernel32.dll"));
        if (!kernel_) return;
        auto disable = reinterpret_cast<BOOL(WINAPI*)(PVOID*)>(
            reinterpret_cast<void*>(::GetProcAddress(kernel_.get(), "Wow64DisableWow64FsRedirection")));
        if (disable == nullptr) return;
        disable(&saved_);
        switched_ = true;
    }
    ~RedirectionOff() {
        std::printf("64 bit machine\n");
        if (!switched_ || !kernel_) return;
        auto revert = reinterpret_cast<BOOL(WINAPI*)(PVOID)>(
            reinterpret_cast<void*>(::GetProcAddress(kernel_.get(), "Wow64RevertWow64FsRedirection")));
        if (revert != nullptr) revert(saved_);
    }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    rig::UniqueLibrary kernel_;
    PVOID saved_ = nullptr;
    bool switched_ = false;
};

// A Windows folder beyond MAX_PATH is read again into room of its own size.
std::string DriverPath(const char* suffix) {
    char windows[MAX_PATH] = "";
    const UINT needed = ::GetSystemWindowsDirectoryA(windows, MAX_PATH);
    if (needed < MAX_PATH) return std::string(windows) + suffix;
    std::string longer(needed, '\0');
    const UINT written = ::GetSystemWindowsDirectoryA(&longer[0], needed);
    return (written == 0 || written >= needed ? std::string() : std::string(longer.c_str())) + suffix;
}

void ReportFile(const std::string& path, const char* presentLine) {
    DWORD size = INVALID_FILE_SIZE;
    {
        rig::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD high = 0;
        if (file) size = ::GetFileSize(file.get(), &high);
    }
    char sizeText[50];
    std::snprintf(sizeText, sizeof sizeText, "File Size is %d bytes\n", static_cast<int>(size));
    ReportAndFlush(presentLine);
    ReportAndFlush(sizeText);
}

// Each present file is reported, then its stream closed, before the next.
void ReportAndClose(rig::UniqueStream& stream, const std::string& path, const char* presentLine) {
    if (!stream) return;
    ReportFile(path, presentLine);
    stream.reset();
}

int UsbPair() {
    const std::string path32 = DriverPath("\\system32\\drivers\\QRVANUSB.SYS");
    const std::string path64 = DriverPath("\\system32\\drivers\\QVDUSB64.SYS");
    rig::UniqueStream file32(std::fopen(path32.c_str(), "r"));
    rig::UniqueStream file64(std::fopen(path64.c_str(), "r"));
    if (!file32 && !file64) {
        const DWORD code = ::GetLastError();
        ReportAndFlush("DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present");
        ReportSystemText(code);
        return 0;
    }
    ReportAndClose(file32, path32, "DRIVER FILE : QRVANUSB.SYS Present");
    ReportAndClose(file64, path64, "DRIVER FILE : QVDUSB64.SYS Present");
    return DriverFileFound;
}

int ParallelPair() {
    const std::string path32 = DriverPath("\\system32\\drivers\\QUORVANE.SYS");
    const std::string path64 = DriverPath("\\system32\\drivers\\QUORVANE64.SYS");
    rig::UniqueStream file32(std::fopen(path32.c_str(), "r"));
    // The 32-bit file's own reason, before the next open changes it.
    const DWORD code = file32 ? ERROR_SUCCESS : ::GetLastError();
    rig::UniqueStream file64(std::fopen(path64.c_str(), "r"));
    if (!file32) {
        ReportAndFlush("DRIVER FILE : Quorvane.sys is not present");
        ReportSystemText(code);
        return 0;
    }
    ReportAndClose(file32, path32, "DRIVER FILE : Quorvane.SYS Present");
    ReportAndClose(file64, path64, "DRIVER FILE : Quorvane64.SYS Present");
    return ParallelDriverFileFound;
}

// Up to 255 bytes of the value, ended after what the registry returned;
// missing, unreadable or longer data reads as empty.
std::string ReadText(HKEY key, const char* value) {
    constexpr DWORD kCapacity = 255;
    char data[kCapacity + 1];
    DWORD size = kCapacity;
    const LSTATUS status = ::RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    data[status == ERROR_SUCCESS && size <= kCapacity ? size : 0] = '\0';
    return data;
}

// The whole value however long: its size asked first, then read, again
// with the size the registry names while it grows (a few rounds).
std::string ReadWholeText(HKEY key, const char* value) {
    DWORD size = 0;
    if (::RegQueryValueExA(key, value, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::string();
    for (int round = 0; round < 4 && size < MAXDWORD; ++round) {
        std::string data(size + 1, '\0');
        DWORD returned = size;
        const LSTATUS status =
            ::RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]), &returned);
        if (status == ERROR_SUCCESS && returned <= size) return std::string(data.c_str(), ::strnlen(data.c_str(), returned));
        if (status != ERROR_MORE_DATA) return std::string();
        size = returned;
    }
    return std::string();
}

// By the full path where it fits the registry's 255 characters, else
// relative to the open class key.
bool OpenInstance(HKEY classKey, const char* name, rig::UniqueRegKey& instance) {
    const std::string path = std::string(kUsbClassKey) + "\\" + name;
    if (path.size() <= 255) return ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, instance.put()) == ERROR_SUCCESS;
    return ::RegOpenKeyExA(classKey, name, 0, KEY_READ, instance.put()) == ERROR_SUCCESS;
}

void UsbRegistration() {
    rig::UniqueRegKey classKey;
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
        rig::UniqueRegKey instance;
        if (!OpenInstance(classKey.get(), name, instance)) continue;
        const std::string description = ReadText(instance.get(), "DriverDesc");
        if (description == "Delvora USB Vantorix/Zandarel") found |= 1;
        if (description == "Delvora Quorvane Hardware Key") found |= 2;
    }
    classKey.reset();  // closed before the line, as the module closes it
    if (found == 0) ReportAndFlush(TESSARY_LINE_NOT_REGISTERED);
}

int SystemDriverVersion() {
    rig::UniqueRegKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSystemDriverKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return 0;
    const std::string line = TESSARY_LINE_DRIVER_VERSION_PREFIX + ReadWholeText(key.get(), "CurrentVersion");
    ReportAndFlush(line.c_str());
    return SystemDriverKeyFound;
}

void ParallelDevice() {
    rig::UniqueFileHandle device(::CreateFileA("\\\\.\\OSTLDRV1", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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
