#include "DriverMachine.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "ScopedTempDir.h"

namespace driver_testing {
namespace {

constexpr char kUsbClassPath[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}";
constexpr char kVendorPath[] = "SOFTWARE\\Ostrell Technologies";
constexpr char kSystemDriverPath[] = "SOFTWARE\\Ostrell Technologies\\Quorvane System Driver";

// The names the module looks for, in any case the file system pleases.
const char* const kDriverFiles[] = {"QUORVANE.SYS", "QUORVANE64.SYS", "QRVANUSB.SYS", "QVDUSB64.SYS"};

constexpr DWORD kLinkWaitMs = 5000;

std::string PrefixUnixPath() {
    const char* prefix = std::getenv("WINEPREFIX");
    return prefix != nullptr ? prefix : "";
}

std::string WindowsPathOfUnix(const std::string& unix) {
    std::string path = "Z:" + unix;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool KeyExists(const char* path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

void SetValue(HKEY key, const char* name, const RegistryValue& value) {
    ::RegSetValueExA(key, name, 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                     static_cast<DWORD>(value.data.size()));
}

// Starts a unix command; Wine gives no handle to wait on for it.
bool StartUnixCommand(std::string command) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

bool WaitUntilDeviceOpens(bool wanted) {
    const DWORD start = ::GetTickCount();
    while (ScopedParallelDevice::Opens() != wanted) {
        if (::GetTickCount() - start > kLinkWaitMs) return false;
        ::Sleep(5);
    }
    return true;
}

std::string DeviceLinkPath() { return PrefixUnixPath() + "/dosdevices/ostldrv1"; }

}  // namespace

const char kIdentifier32[] = "x86 Family 6 Model 158 Stepping 10, GenuineIntel";
const char kIdentifier64[] = "AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD";

std::string SystemText(DWORD code) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string copy = length != 0 ? std::string(text, length) : std::string("\nUnknown Error");
    ::LocalFree(text);
    return copy;
}

std::string DriverFolders::Folder(View view) {
    const char* folder = view == View::SixtyFourBit ? "/drive_c/windows/system32/drivers"
                                                    : "/drive_c/windows/syswow64/drivers";
    return WindowsPathOfUnix(PrefixUnixPath() + folder);
}

DriverFolders::DriverFolders(bool thirtyTwoBitFolder) {
    for (View view : {View::SixtyFourBit, View::ThirtyTwoBit})
        for (const char* name : kDriverFiles) ::DeleteFileA((Folder(view) + "\\" + name).c_str());
    const std::string folder32 = Folder(View::ThirtyTwoBit);
    const bool exists = testing_support::FileExists(folder32);
    if (thirtyTwoBitFolder && !exists) {
        madeThirtyTwoBitFolder_ = ::CreateDirectoryA(folder32.c_str(), nullptr) != FALSE;
        ready_ = madeThirtyTwoBitFolder_;
    } else if (!thirtyTwoBitFolder && exists) {
        // An empty folder (an earlier run's) is set aside and made again after.
        restoreThirtyTwoBitFolder_ = ::RemoveDirectoryA(folder32.c_str()) != FALSE;
        ready_ = restoreThirtyTwoBitFolder_;
    }
}

DriverFolders::~DriverFolders() {
    for (const std::string& path : written_) ::DeleteFileA(path.c_str());
    if (madeThirtyTwoBitFolder_) ::RemoveDirectoryA(Folder(View::ThirtyTwoBit).c_str());
    if (restoreThirtyTwoBitFolder_) ::CreateDirectoryA(Folder(View::ThirtyTwoBit).c_str(), nullptr);
}

void DriverFolders::write(View view, const std::string& name, ULONGLONG size) {
    const std::string path = Folder(view) + "\\" + name;
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    written_.push_back(path);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    ::CloseHandle(file);
}

RegistryValue Text(const std::string& text) { return {REG_SZ, text + std::string(1, '\0')}; }

UsbClassKey::UsbClassKey() {
    ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUsbClassPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
}

UsbClassKey::~UsbClassKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUsbClassPath);
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUsbClassPath);
}

void UsbClassKey::addInstance(const std::string& name, const std::optional<RegistryValue>& driverDesc) {
    HKEY instance = nullptr;
    if (::RegCreateKeyExA(key_, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &instance, nullptr) !=
        ERROR_SUCCESS)
        return;
    if (driverDesc) SetValue(instance, "DriverDesc", *driverDesc);
    ::RegCloseKey(instance);
}

bool UsbClassKey::Exists() { return KeyExists(kUsbClassPath); }

SystemDriverKey::SystemDriverKey(const std::optional<RegistryValue>& currentVersion) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSystemDriverPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    if (currentVersion) SetValue(key, "CurrentVersion", *currentVersion);
    ::RegCloseKey(key);
}

SystemDriverKey::~SystemDriverKey() {
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kVendorPath);
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kVendorPath);
}

bool SystemDriverKey::Exists() { return KeyExists(kSystemDriverPath); }

bool ScopedParallelDevice::Opens() {
    HANDLE device = ::CreateFileA("\\\\.\\OSTLDRV1", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(device);
    return true;
}

bool ScopedParallelDevice::EnsureAbsent() {
    if (!Opens()) return true;
    return StartUnixCommand("/bin/rm -f " + DeviceLinkPath()) && WaitUntilDeviceOpens(false);
}

ScopedParallelDevice::ScopedParallelDevice() {
    ready_ = !PrefixUnixPath().empty() && StartUnixCommand("/bin/ln -sfn /dev/null " + DeviceLinkPath()) &&
             WaitUntilDeviceOpens(true);
}

ScopedParallelDevice::~ScopedParallelDevice() { EnsureAbsent(); }

ConsoleCapture::ConsoleCapture() {
    char folder[MAX_PATH];
    char file[MAX_PATH];
    ::GetTempPathA(MAX_PATH, folder);
    ::GetTempFileNameA(folder, "con", 0, file);
    path_ = file;
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int target = ::_open(path_.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (target < 0) return;
    saved_ = ::_dup(_fileno(stdout));
    ::_dup2(target, _fileno(stdout));
    ::_close(target);
}

ConsoleCapture::~ConsoleCapture() {
    std::fflush(stdout);
    if (saved_ >= 0) {
        ::_dup2(saved_, _fileno(stdout));
        ::_close(saved_);
    }
    ::DeleteFileA(path_.c_str());
}

std::string ConsoleCapture::text() const {
    std::fflush(stdout);
    std::string bytes = testing_support::ReadFileBytes(path_);
    std::string lines;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        lines += bytes[i];
    }
    return lines;
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace driver_testing
