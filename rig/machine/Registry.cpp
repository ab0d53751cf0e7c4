#include "MachineRegistry.h"
#include "Owners.h"
#include "tessary.h"

namespace rig {

RegistryValue Text(const std::string& text) { return {REG_SZ, text + std::string(1, '\0')}; }

namespace {

bool SetValue(HKEY key, const char* name, const RegistryValue& value) {
    return ::RegSetValueExA(key, name, 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                            static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
}

}  // namespace

bool SetRegistryValue(const std::string& path, const char* name, const RegistryValue& value) {
    rig::UniqueRegKey key;
    return ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                             nullptr) == ERROR_SUCCESS &&
           SetValue(key.get(), name, value);
}

void DeleteRegistryTree(const std::string& path) {
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

bool RegistryKeyExists(const std::string& path) {
    rig::UniqueRegKey key;
    return ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

ScopedRegistryKey::ScopedRegistryKey(const std::string& path) {
    // The key itself is made under its parent, by its name alone: the
    // registry refuses full paths of more than 255 characters, and a long
    // name is just what some cases want.
    const std::size_t split = path.rfind('\\');
    const std::string parentPath = path.substr(0, split);
    name_ = path.substr(split + 1);
    // The outermost part of the parent's path that does not exist yet.
    std::size_t at = 0;
    while (at != std::string::npos) {
        const std::size_t next = parentPath.find('\\', at + 1);
        const std::string prefix = parentPath.substr(0, next);
        if (!RegistryKeyExists(prefix)) {
            topCreated_ = prefix;
            break;
        }
        at = next;
    }
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, parentPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          parent_.put(), nullptr) != ERROR_SUCCESS) {
        parent_.release();  // nothing was opened
        return;
    }
    rig::UniqueRegKey existing;
    existedBefore_ = ::RegOpenKeyExA(parent_.get(), name_.c_str(), 0, KEY_READ, existing.put()) == ERROR_SUCCESS;
    if (!existedBefore_) existing.release();
    if (::RegCreateKeyExA(parent_.get(), name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(),
                          nullptr) != ERROR_SUCCESS) {
        key_.release();
    }
}

ScopedRegistryKey::~ScopedRegistryKey() {
    if (key_) {
        for (const std::string& name : valuesSet_) ::RegDeleteValueA(key_.get(), name.c_str());
        key_.reset();  // closed before its parent deletes it
    }
    if (parent_ && !existedBefore_) {
        ::RegDeleteTreeA(parent_.get(), name_.c_str());
        ::RegDeleteKeyA(parent_.get(), name_.c_str());
    }
    parent_.reset();
    if (!topCreated_.empty()) DeleteRegistryTree(topCreated_);
}

bool ScopedRegistryKey::setValue(const char* name, DWORD type, const std::string& data) {
    valuesSet_.emplace_back(name);
    return key_ && SetValue(key_.get(), name, RegistryValue{type, data});
}

UsbClassKey::UsbClassKey() {
    rig::UniqueRegKey key;
    ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, TESSARY_USB_CLASS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
}

UsbClassKey::~UsbClassKey() { DeleteRegistryTree(TESSARY_USB_CLASS_KEY); }

void UsbClassKey::addInstance(const std::string& name, const std::optional<RegistryValue>& driverDesc) {
    // Made under the class key by its name alone: long names are what some cases want.
    rig::UniqueRegKey classKey;
    rig::UniqueRegKey instance;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, TESSARY_USB_CLASS_KEY, 0, KEY_ALL_ACCESS, classKey.put()) != ERROR_SUCCESS ||
        ::RegCreateKeyExA(classKey.get(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, instance.put(),
                          nullptr) != ERROR_SUCCESS)
        return;
    if (driverDesc) SetValue(instance.get(), "DriverDesc", *driverDesc);
}

bool UsbClassKey::Exists() { return RegistryKeyExists(TESSARY_USB_CLASS_KEY); }

SystemDriverKey::SystemDriverKey(const std::optional<RegistryValue>& currentVersion) {
    rig::UniqueRegKey key;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, TESSARY_SYSTEM_DRIVER_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return;
    if (currentVersion) SetValue(key.get(), "CurrentVersion", *currentVersion);
}

SystemDriverKey::~SystemDriverKey() { DeleteRegistryTree(TESSARY_VENDOR_KEY); }

bool SystemDriverKey::Exists() { return RegistryKeyExists(TESSARY_SYSTEM_DRIVER_KEY); }

}  // namespace rig
