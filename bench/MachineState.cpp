// Puts this Wine prefix into one of the two machine states the driver and
// service inquiries are measured in: "absent" (nothing of the key
// installation) or "installed" (the four driver files, a USB class instance
// of the key driver, the system driver's version key, both key-server
// services, stopped). The bench has a prefix of its own, so nothing here
// touches the prefix the tests run in.
#include <windows.h>

#include <cstdio>
#include <string>

#include "MachineDriverFiles.h"
#include "MachineRegistry.h"
#include "MachineServices.h"
#include "Measures.h"
#include "tessary.h"

namespace bench {
namespace {

const std::string kUsbInstanceKey = std::string(TESSARY_USB_CLASS_KEY) + "\\9917";
const char* const kServices[] = {TESSARY_PROTECTION_SERVICE, TESSARY_KEYS_SERVICE};

// The files go where the module looks with redirection off.
bool WriteDriverFiles() {
    const std::string bytes(24576, 'Q');
    for (const char* name : rig::kDriverFileNames)
        if (!rig::WriteDriverFile(rig::View::SixtyFourBit, name, bytes)) return false;
    return true;
}

void RemoveDriverFiles() {
    for (const char* name : rig::kDriverFileNames) rig::RemoveDriverFile(rig::View::SixtyFourBit, name);
}

bool WriteRegistry() {
    return rig::SetRegistryValue(kUsbInstanceKey, "DriverDesc", rig::Text("Delvora Quorvane Hardware Key")) &&
           rig::SetRegistryValue(kUsbInstanceKey, "DriverVersion", rig::Text("8.1.0.0")) &&
           rig::SetRegistryValue(TESSARY_SYSTEM_DRIVER_KEY, "CurrentVersion", rig::Text("8.1.0.0"));
}

// Whole, as the suites' kit removes them: a fresh prefix has neither the USB
// class key nor the vendor key, and the driver suites expect none.
void RemoveRegistry() {
    rig::DeleteRegistryTree(TESSARY_USB_CLASS_KEY);
    rig::DeleteRegistryTree(TESSARY_VENDOR_KEY);
}

bool InstallServices() {
    char folder[MAX_PATH] = "";
    ::GetSystemDirectoryA(folder, MAX_PATH);
    const std::string binary = std::string(folder) + "\\notepad.exe";
    for (const char* name : kServices)
        if (!rig::InstallService(name, binary)) return false;
    return true;
}

void RemoveServices() {
    for (const char* name : kServices) rig::RemoveService(name);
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
