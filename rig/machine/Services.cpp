#include "MachineServices.h"
#include "Owners.h"

namespace rig {
namespace {

// A service reaches a state in well under a second; a loaded machine with
// two cores may take many times that, and only a state never reached may
// fail a test.
constexpr ULONGLONG kStateTimeoutMs = 60000;
constexpr DWORD kPollMs = 10;
constexpr DWORD kRemoveAccess = SERVICE_QUERY_STATUS | SERVICE_STOP | DELETE;

ServiceStateSeen Look(SC_HANDLE service, DWORD state) {
    ServiceStateSeen seen;
    SERVICE_STATUS status = {};
    if (!::QueryServiceStatus(service, &status)) {
        seen.error = ::GetLastError();
        return seen;
    }
    seen.state = status.dwCurrentState;
    seen.reached = seen.state == state;
    return seen;
}

bool HasState(SC_HANDLE service, DWORD state) { return Look(service, state).reached; }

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

std::string ServiceStateSeen::text() const {
    return error != 0 ? "no state (error " + std::to_string(error) + ")" : "state " + std::to_string(state);
}

ServiceStateSeen WaitForServiceState(SC_HANDLE service, DWORD state) {
    const ULONGLONG deadline = ::GetTickCount64() + kStateTimeoutMs;
    for (;;) {
        const ServiceStateSeen seen = Look(service, state);
        if (seen.reached || ::GetTickCount64() > deadline) return seen;
        ::Sleep(kPollMs);
    }
}

void StopService(SC_HANDLE service) {
    if (HasState(service, SERVICE_STOPPED)) return;
    SERVICE_STATUS status = {};
    ::ControlService(service, SERVICE_CONTROL_STOP, &status);
    if (!WaitForServiceState(service, SERVICE_STOPPED).reached) EndProcessOf(service);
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
