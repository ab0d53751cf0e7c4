// Puts this Wine prefix into one of the two machine states the driver and
// service inquiries are measured in: "absent" (nothing of the key
// installation) or "installed" (the four driver files, a USB class instance
// of the key driver, the system driver's version key, both key-server
// services, stopped). The bench has a prefix of its own, so nothing here
// touches the prefix the tests run in.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Measures.h"
#include "Owners.h"

namespace bench {
namespace {

constexpr char kUsbInstanceKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}\\9917";
constexpr char kSystemDriverKey[] = "SOFTWARE\\Ostrell Technologies\\Quorvane System Driver";
const char* const kDriverFiles[] = {"QRVANUSB.SYS", "QVDUSB64.SYS", "QUORVANE.SYS", "QUORVANE64.SYS"};
const char* const kServices[] = {"QuorvaneProtectionServer", "QuorvaneKeysServer"};

std::string DriversFolder() {
    char windows[MAX_PATH] = "";
    ::GetSystemWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\system32\\drivers\\";
}

// The files go where the module looks with redirection off.
class Unredirected {
public:
    Unredirected() { ::Wow64DisableWow64FsRedirection(&saved_); }
    ~Unredirected() { ::Wow64RevertWow64FsRedirection(saved_); }
    Unredirected(const Unredirected&) = delete;
    Unredirected& operator=(const Unredirected&) = delete;

private:
    PVOID saved_ = nullptr;
};

bool WriteDriverFiles() {
    Unredirected view;
    const std::string bytes(24576, 'Q');
    for (const char* name : kDriverFiles) {
        UniqueFileHandle file(::CreateFileA((DriversFolder() + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file || !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return false;
    }
    return true;
}

void RemoveDriverFiles() {
    Unredirected view;
    for (const char* name : kDriverFiles) ::DeleteFileA((DriversFolder() + name).c_str());
}

bool SetText(const char* path, const char* name, const char* text) {
    UniqueRegKey key;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    return ::RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            static_cast<DWORD>(strlen(text) + 1)) == ERROR_SUCCESS;
}

bool WriteRegistry() {
    return SetText(kUsbInstanceKey, "DriverDesc", "Delvora Quorvane Hardware Key") &&
           SetText(kUsbInstanceKey, "DriverVersion", "8.1.0.0") &&
           SetText(kSystemDriverKey, "CurrentVersion", "8.1.0.0");
}

void RemoveRegistry() {
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUsbInstanceKey);
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSystemDriverKey);
}

bool InstallServices() {
    UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return false;
    char binary[MAX_PATH] = "";
    ::GetSystemDirectoryA(binary, MAX_PATH);
    const std::string path = std::string(binary) + "\\notepad.exe";
    for (const char* name : kServices) {
        UniqueServiceHandle service(::CreateServiceA(manager.get(), name, name, SERVICE_ALL_ACCESS,
                                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                     SERVICE_ERROR_IGNORE, path.c_str(), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr));
        if (!service && ::GetLastError() != ERROR_SERVICE_EXISTS) return false;
    }
    return true;
}

void RemoveServices() {
    UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    for (const char* name : kServices) {
        UniqueServiceHandle service(::OpenServiceA(manager.get(), name, DELETE));
        if (service) ::DeleteService(service.get());
    }
}

}  // namespace

int PrepareMachine(const std::string& state) {
    RemoveDriverFiles();
    RemoveRegistry();
    RemoveServices();
    if (state == "absent") return 0;
    if (state != "installed") {
        std::fprintf(stderr, "tessary-bench: unknown machine state %s\n", state.c_str());
        return 2;
    }
    if (WriteDriverFiles() && WriteRegistry() && InstallServices()) return 0;
    std::fprintf(stderr, "tessary-bench: the installed state could not be made (error %lu)\n", ::GetLastError());
    return 1;
}

}  // namespace bench
