#include "StandInService.h"

#include <string>

#include "TessaryModule.h"

namespace service_testing {
namespace {

constexpr ULONGLONG kStateTimeoutMs = 5000;
constexpr DWORD kPollMs = 10;
constexpr DWORD kServiceAccess =
    SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP | SERVICE_USER_DEFINED_CONTROL | DELETE;
// The stand-in's user control that makes it report the state it was started with.
constexpr DWORD kShowState = 128;

std::string StandInPath() { return "\"" + testing_support::ProgramFolder() + "TessaryTestService.exe\""; }

bool HasState(SC_HANDLE service, DWORD state) {
    SERVICE_STATUS status = {};
    return ::QueryServiceStatus(service, &status) && status.dwCurrentState == state;
}

bool WaitForState(SC_HANDLE service, DWORD state) {
    const ULONGLONG deadline = ::GetTickCount64() + kStateTimeoutMs;
    while (!HasState(service, state)) {
        if (::GetTickCount64() > deadline) return false;
        ::Sleep(kPollMs);
    }
    return true;
}

// The last resort for a stand-in that does not stop when told.
void EndProcessOf(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                &needed) ||
        status.dwProcessId == 0)
        return;
    const UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId));
    if (!process) return;
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), static_cast<DWORD>(kStateTimeoutMs));
    WaitForState(service, SERVICE_STOPPED);
}

void StopAndDelete(SC_HANDLE service) {
    if (!HasState(service, SERVICE_STOPPED)) {
        SERVICE_STATUS status = {};
        ::ControlService(service, SERVICE_CONTROL_STOP, &status);
        if (!WaitForState(service, SERVICE_STOPPED)) EndProcessOf(service);
    }
    ::DeleteService(service);
}

// The manager drops a deleted service once its last handle is closed.
bool WaitUntilGone(SC_HANDLE manager, const char* name) {
    const ULONGLONG deadline = ::GetTickCount64() + kStateTimeoutMs;
    for (;;) {
        const UniqueServiceHandle service(::OpenServiceA(manager, name, SERVICE_QUERY_STATUS));
        if (!service && ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return true;
        if (::GetTickCount64() > deadline) return false;
        ::Sleep(kPollMs);
    }
}

UniqueServiceHandle OpenManager() {
    return UniqueServiceHandle(::OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_ALL_ACCESS));
}

}  // namespace

bool RemoveService(const char* name) {
    const UniqueServiceHandle manager = OpenManager();
    if (!manager) return false;
    {
        const UniqueServiceHandle service(::OpenServiceA(manager.get(), name, kServiceAccess));
        if (service) StopAndDelete(service.get());
    }
    return WaitUntilGone(manager.get(), name);
}

StandInService::StandInService(const char* name) : name_(name), manager_(OpenManager()) {
    if (!manager_ || !RemoveService(name)) return;
    const std::string path = StandInPath();
    service_.reset(::CreateServiceA(manager_.get(), name, name, kServiceAccess, SERVICE_WIN32_OWN_PROCESS,
                                    SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, path.c_str(), nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
}

StandInService::~StandInService() {
    if (!service_) return;
    stop();
    ::DeleteService(service_.get());
    service_.reset();
    WaitUntilGone(manager_.get(), name_.c_str());
}

bool StandInService::start(DWORD state) {
    if (!service_) return false;
    // Global: a service runs in a session of its own on Windows.
    // A name of its own for each start: an earlier stand-in may still hold its event.
    static unsigned starts = 0;
    const std::string quitName = "Global\\TessaryStandInQuit" + std::to_string(::GetCurrentProcessId()) + "." +
                                 std::to_string(++starts);
    quit_.reset(::CreateEventA(nullptr, TRUE, FALSE, quitName.c_str()));
    if (!quit_) return false;
    const std::string stateText = std::to_string(state);
    const char* arguments[] = {stateText.c_str(), quitName.c_str()};
    if (!::StartServiceA(service_.get(), 2, arguments) || !WaitForState(service_.get(), SERVICE_RUNNING)) return false;
    if (state == SERVICE_RUNNING) return true;
    SERVICE_STATUS status = {};
    return ::ControlService(service_.get(), kShowState, &status) && WaitForState(service_.get(), state);
}

void StandInService::stop() {
    if (HasState(service_.get(), SERVICE_STOPPED)) return;
    if (quit_) ::SetEvent(quit_.get());
    if (!WaitForState(service_.get(), SERVICE_STOPPED)) EndProcessOf(service_.get());
}

}  // namespace service_testing
