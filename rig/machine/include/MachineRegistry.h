// Machine state: registry keys and values under HKEY_LOCAL_MACHINE.
// Made on the Wine prefix the caller runs in and taken away again; the
// suites hold it for one test (taking the matching CTest lock,
// machine-drivers or machine-services), the bench for its whole run.
#pragma once

#include <windows.h>

#include "Owners.h"

#include <optional>
#include <string>
#include <vector>

namespace rig {

// The keys themselves are tessary.h's TESSARY_USB_CLASS_KEY, TESSARY_VENDOR_KEY
// and TESSARY_SYSTEM_DRIVER_KEY.

// Registry data of a given type, stored byte for byte.
struct RegistryValue {
    DWORD type;
    std::string data;
};
// A REG_SZ with its terminator.
RegistryValue Text(const std::string& text);

// HKLM\`path` (32-bit view, as the module reads it) with one value set,
// made with its missing parents.
bool SetRegistryValue(const std::string& path, const char* name, const RegistryValue& value);
// HKLM\`path` and everything below it.
void DeleteRegistryTree(const std::string& path);
bool RegistryKeyExists(const std::string& path);

// A key under HKEY_LOCAL_MACHINE, created with its missing parents and
// deleted with everything below it. Parents that existed before are left; a
// key that existed before keeps everything but the values set here.
class ScopedRegistryKey {
public:
    explicit ScopedRegistryKey(const std::string& path);
    ~ScopedRegistryKey();
    ScopedRegistryKey(const ScopedRegistryKey&) = delete;
    ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

    bool made() const { return key_.valid(); }
    bool setValue(const char* name, DWORD type, const std::string& data);
    bool setValue(const char* name, const RegistryValue& value) { return setValue(name, value.type, value.data); }

private:
    std::string topCreated_;  // the outermost parent this object created, if any
    std::string name_;        // the key's own name under its parent
    bool existedBefore_ = false;
    std::vector<std::string> valuesSet_;
    rig::UniqueRegKey parent_;
    rig::UniqueRegKey key_;
};

// The USB class key, made by the test and removed after, whole.
class UsbClassKey {
public:
    UsbClassKey();
    ~UsbClassKey();
    UsbClassKey(const UsbClassKey&) = delete;
    UsbClassKey& operator=(const UsbClassKey&) = delete;

    // One device instance, with "DriverDesc" when given.
    void addInstance(const std::string& name, const std::optional<RegistryValue>& driverDesc);
    static bool Exists();
};

// The system driver's key with "CurrentVersion" when given; the vendor key
// is removed after, whole.
class SystemDriverKey {
public:
    explicit SystemDriverKey(const std::optional<RegistryValue>& currentVersion);
    ~SystemDriverKey();
    SystemDriverKey(const SystemDriverKey&) = delete;
    SystemDriverKey& operator=(const SystemDriverKey&) = delete;
    static bool Exists();
};

}  // namespace rig
