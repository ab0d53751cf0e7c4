#include "MachineServices.h"
#include "Owners.h"

namespace rig {
namespace {

constexpr ULONGLONG kStateTimeoutMs = 5000;
constexpr DWORD kPollMs = 10;
constexpr DWORD kRemoveAccess = SERVICE_QUERY_STATUS | SERVICE_STOP | DELETE;

bool HasState(SC_HANDLE service, DWORD state) {
    SERVICE_STATUS status = {};
    return ::QueryServiceStatus(service, &status) && status.dwCurrentState == state;
}

// The last resort for a service that does not stop when told.
void EndProcessOf(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                &needed) ||
        status.dwProcessId == 0)
        return;
    const rig::UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId));
    if (!process) return;
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), static_cast<DWORD>(kStateTimeoutMs));
    WaitForServiceState(service, SERVICE_STOPPED);
}

rig::UniqueServiceHandle OpenManager() {
    return rig::UniqueServiceHandle(::OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_ALL_ACCESS));
}

std::string NeverStartedBinary() {
    char folder[MAX_PATH] = "";
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder, length) + "\\cmd.exe";
}

}  // namespace

bool WaitForServiceState(SC_HANDLE service, DWORD state) {
    const ULONGLONG deadline = ::GetTickCount64() + kStateTimeoutMs;
    while (!HasState(service, state)) {
        if (::GetTickCount64() > deadline) return false;
        ::Sleep(kPollMs);
    }
    return true;
}

void StopService(SC_HANDLE service) {
    if (HasState(service, SERVICE_STOPPED)) return;
    SERVICE_STATUS status = {};
    ::ControlService(service, SERVICE_CONTROL_STOP, &status);
    if (!WaitForServiceState(service, SERVICE_STOPPED)) EndProcessOf(service);
}

bool WaitUntilServiceGone(SC_HANDLE manager, const char* name) {
    const ULONGLONG deadline = ::GetTickCount64() + kStateTimeoutMs;
    for (;;) {
        const rig::UniqueServiceHandle service(::OpenServiceA(manager, name, SERVICE_QUERY_STATUS));
        if (!service && ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return true;
        if (::GetTickCount64() > deadline) return false;
        ::Sleep(kPollMs);
    }
}

bool InstallService(const char* name, const std::string& binary) {
    const rig::UniqueServiceHandle manager = OpenManager();
    if (!manager) return false;
    const rig::UniqueServiceHandle service(::CreateServiceA(manager.get(), name, name, SERVICE_ALL_ACCESS,
                                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                       SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr));
    return service || ::GetLastError() == ERROR_SERVICE_EXISTS;
}

bool RemoveService(const char* name) {
    const rig::UniqueServiceHandle manager = OpenManager();
    if (!manager) return false;
    {
        const rig::UniqueServiceHandle service(::OpenServiceA(manager.get(), name, kRemoveAccess));
        if (service) {
            StopService(service.get());
            ::DeleteService(service.get());
        }
    }
    return WaitUntilServiceGone(manager.get(), name);
}

ScopedService::ScopedService(const char* name) : name_(name) {
    // Never started: any program will do as its binary.
    made_ = RemoveService(name) && InstallService(name, NeverStartedBinary());
}

ScopedService::~ScopedService() {
    if (made_) RemoveService(name_.c_str());
}

}  // namespace rig
