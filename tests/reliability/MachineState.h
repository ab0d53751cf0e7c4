// Machine state for the soak and the hostile cases, set up for the lifetime
// of an object and taken away after: driver files, registry keys and values,
// installed services. Suites that use these take the matching CTest lock
// (machine-drivers, machine-services).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace reliability {

// A driver file under the Windows directory ("\system32\drivers\X.SYS"), in
// the folder a 32-bit program sees (`real64` false) or, on a 64-bit system,
// in the real system folder that the module sees with redirection off.
class ScopedDriverFile {
public:
    ScopedDriverFile(const std::string& suffix, bool real64, const std::string& bytes = "driver");
    ~ScopedDriverFile();
    ScopedDriverFile(const ScopedDriverFile&) = delete;
    ScopedDriverFile& operator=(const ScopedDriverFile&) = delete;
    bool made() const { return made_; }

private:
    std::string path_;
    std::string folder_;
    bool real64_;
    bool made_ = false;
};

// The module's four driver files (both USB and both parallel ones), but the
// one named `leftOut` ("QUORVANE.SYS") when given, in the 32-bit view or,
// with `real64`, in the real system folder; a test fails when one cannot be
// made.
std::vector<std::shared_ptr<ScopedDriverFile>> MakeDriverFiles(bool real64, const char* leftOut = nullptr);

// A key under HKEY_LOCAL_MACHINE (32-bit view, as the module reads it),
// created with its missing parents and deleted with everything below it.
// Parents that existed before are left.
class ScopedRegistryKey {
public:
    explicit ScopedRegistryKey(const std::string& path);
    ~ScopedRegistryKey();
    ScopedRegistryKey(const ScopedRegistryKey&) = delete;
    ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

    bool made() const { return key_ != nullptr; }
    bool setValue(const char* name, DWORD type, const std::string& data);

private:
    std::string topCreated_;  // the outermost parent this object created, if any
    std::string name_;        // the key's own name under its parent
    bool existedBefore_ = false;
    std::vector<std::string> valuesSet_;
    HKEY parent_ = nullptr;
    HKEY key_ = nullptr;
};

// An installed (never started) Windows service; removed at the end.
class ScopedService {
public:
    explicit ScopedService(const char* name);
    ~ScopedService();
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
    bool made() const { return made_; }

private:
    std::string name_;
    bool made_ = false;
};

// Removes a service of that name if one is installed (a run that died left it).
void RemoveService(const char* name);

// Wine 8 fails service calls made at once on several threads of a process
// with "Invalid handle" (6) while the process holds no other handle of the
// service manager: the bare OpenSCManagerA, OpenServiceA and
// QueryServiceStatus show it, without the module. Cases that call the
// service export on several threads at once hold one for their length, so
// that this fault of Wine's stays out of the module's results.
class ServiceManagerHeld {
public:
    ServiceManagerHeld() : manager_(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)) {}
    ~ServiceManagerHeld() {
        if (manager_ != nullptr) ::CloseServiceHandle(manager_);
    }
    ServiceManagerHeld(const ServiceManagerHeld&) = delete;
    ServiceManagerHeld& operator=(const ServiceManagerHeld&) = delete;
    bool held() const { return manager_ != nullptr; }

private:
    SC_HANDLE manager_;
};

}  // namespace reliability
