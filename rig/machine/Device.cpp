#include "MachineDevice.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "Owners.h"

namespace rig {
namespace {

constexpr DWORD kLinkWaitMs = 5000;

std::string DeviceLinkPath() {
    const char* prefix = std::getenv("WINEPREFIX");
    return prefix != nullptr ? std::string(prefix) + "/dosdevices/ostldrv1" : std::string();
}

// Starts a unix command. Wine runs it without a Windows process: it gives no
// handle to wait on, hProcess comes back null and hThread may hold a stale
// value (one that closed the process's cached HKEY_LOCAL_MACHINE when it was
// closed), so only a real process's pair is taken into owners.
bool StartUnixCommand(std::string command) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    if (process.hProcess != nullptr) {
        const rig::UniqueKernelHandle thread(process.hThread);
        const rig::UniqueKernelHandle child(process.hProcess);
    }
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

}  // namespace

bool ScopedParallelDevice::Opens() {
    const rig::UniqueFileHandle device(::CreateFileA("\\\\.\\OSTLDRV1", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return device.valid();
}

bool ScopedParallelDevice::EnsureAbsent() {
    if (!Opens()) return true;
    return StartUnixCommand("/bin/rm -f " + DeviceLinkPath()) && WaitUntilDeviceOpens(false);
}

ScopedParallelDevice::ScopedParallelDevice() {
    ready_ = !DeviceLinkPath().empty() && StartUnixCommand("/bin/ln -sfn /dev/null " + DeviceLinkPath()) &&
             WaitUntilDeviceOpens(true);
}

ScopedParallelDevice::~ScopedParallelDevice() { EnsureAbsent(); }

}  // namespace rig
