#include "DriverRegistry.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "LineText.h"
#include "Owners.h"
#include "RegistryText.h"
#include "ReportChannel.h"
#include "tessary.h"

namespace tessary {

namespace {

// GUID_DEVCLASS_USB: each subkey is one installed device instance.
constexpr char kUsbClassKey[] = TESSARY_USB_CLASS_KEY;
constexpr char kSystemDriverKey[] = TESSARY_SYSTEM_DRIVER_KEY;

struct RegisteredDriver {
    int bit;
    const char* description;  // the whole "DriverDesc", compared exactly
};

constexpr RegisteredDriver kRegisteredDrivers[] = {
    {1, "Delvora USB Vantorix/Zandarel"},
    {2, "Delvora Quorvane Hardware Key"},
};

constexpr char kNotRegisteredLine[] = TESSARY_LINE_NOT_REGISTERED;

constexpr DWORD kSubkeyNameRoom = 255;       // characters, terminator included
constexpr DWORD kDescriptionCapacity = 255;  // bytes
constexpr std::size_t kFullPathLimit = 255;  // the registry refuses longer paths

// Read access; the key is owned only when the open succeeded.
rig::UniqueRegKey OpenKey(HKEY parent, const char* path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return rig::UniqueRegKey();
    return rig::UniqueRegKey(key);
}

DWORD CountSubkeys(HKEY key) {
    DWORD subkeys = 0;
    const LSTATUS status = ::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS ? subkeys : 0;
}

// By its full path under HKEY_LOCAL_MACHINE where that fits the registry's
// limit; a longer one (subkey names over 177 characters) relative to the
// open class key, which names the same key.
rig::UniqueRegKey OpenInstanceKey(HKEY classKey, const char* name) {
    char fullPath[kFullPathLimit + 1];
    const int length = std::snprintf(fullPath, sizeof fullPath, "%s\\%s", kUsbClassKey, name);
    if (length >= 0 && static_cast<std::size_t>(length) <= kFullPathLimit) return OpenKey(HKEY_LOCAL_MACHINE, fullPath);
    return OpenKey(classKey, name);
}

int MatchDescription(const char* description) {
    for (const RegisteredDriver& driver : kRegisteredDrivers) {
        if (std::strcmp(description, driver.description) == 0) return driver.bit;
    }
    return 0;
}

// The found-bit of the instance at `index`, or 0 when it cannot be read.
int ExamineInstance(HKEY classKey, DWORD index) {
    char name[kSubkeyNameRoom];
    DWORD nameLength = kSubkeyNameRoom;
    if (::RegEnumKeyExA(classKey, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    const rig::UniqueRegKey instance = OpenInstanceKey(classKey, name);
    if (!instance) return 0;
    BoundedValueText<kDescriptionCapacity> description;
    ReadValueText(instance.get(), "DriverDesc", description);
    return MatchDescription(description.text);
}

}  // namespace

int GetUSBDriverRegistration() {
    rig::UniqueRegKey classKey = OpenKey(HKEY_LOCAL_MACHINE, kUsbClassKey);
    if (!classKey) return 0;
    const DWORD subkeys = CountSubkeys(classKey.get());
    if (subkeys == 0) return 0;
    int found = 0;
    for (DWORD index = 0; index < subkeys; ++index) found |= ExamineInstance(classKey.get(), index);
    classKey.reset();
    if (found == 0) ReportLine(kNotRegisteredLine);
    return found;
}

int GetSystemDriverVersion() {
    const rig::UniqueRegKey key = OpenKey(HKEY_LOCAL_MACHINE, kSystemDriverKey);
    if (!key) return -1;
    // Any length: the line carries the whole version text.
    const WholeValueText version(key.get(), "CurrentVersion");
    const LineText line = LineText::Format(TESSARY_LINE_DRIVER_VERSION_PREFIX "%s", version.c_str());
    ReportLine(line.c_str());
    return 0;
}

}  // namespace tessary
