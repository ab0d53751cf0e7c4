/*
 * Registers a service, brings it to a requested state and removes it again, all through the
 * handles the constructor opens. The start arguments carry the state's number and the name of a
 * quit event; a user control then makes the service show that state. Stopping signals the event of
 * the latest start, and the destructor stops the service before deleting it.
 */
#include "StandInService.h"

#include <string>

#include "MachineServices.h"
#include "TessaryModule.h"

namespace testing_support {
namespace {

// Each later call needs its right on this handle: the user control for kShowState, DELETE for the
// destructor's DeleteService.
constexpr DWORD kServiceAccess =
    SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP | SERVICE_USER_DEFINED_CONTROL | DELETE;
// The stand-in's user control that makes it report the state it was started with.
constexpr DWORD kShowState = 128;

// Quoted, so that a folder with spaces still reads as one path.
std::string StandInPath() { return "\"" + rig::ProgramFolder() + "TessaryTestService.exe\""; }

// A failed query also gives false, so stop() then goes on to its stopping steps.
bool HasState(SC_HANDLE service, DWORD state) {
    SERVICE_STATUS status = {};
    return ::QueryServiceStatus(service, &status) && status.dwCurrentState == state;
}

rig::UniqueServiceHandle OpenManager() {
    return rig::UniqueServiceHandle(::OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_ALL_ACCESS));
}

}  // namespace

StandInService::StandInService(const char* name) : name_(name), manager_(OpenManager()) {
    // Returning here leaves service_ empty, which registered() reports.
    if (!manager_ || !rig::RemoveService(name)) return;
    const std::string path = StandInPath();
    service_.reset(::CreateServiceA(manager_.get(), name, name, kServiceAccess, SERVICE_WIN32_OWN_PROCESS,
                                    SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, path.c_str(), nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
}

StandInService::~StandInService() {
    if (!service_) return;
    stop();
    ::DeleteService(service_.get());
    // DeleteService only marks the entry; it goes once the open handles are closed, so this one is
    // closed before the wait.
    service_.reset();
    rig::WaitUntilServiceGone(manager_.get(), name_.c_str());
}

testing::AssertionResult StandInService::start(DWORD state) {
    if (!service_) return testing::AssertionFailure() << "the stand-in is not registered";
    // Global: a service runs in a session of its own on Windows.
    // A name of its own for each start: an earlier stand-in may still hold its event.
    static unsigned starts = 0;
    const std::string quitName = "Global\\TessaryStandInQuit" + std::to_string(::GetCurrentProcessId()) + "." +
                                 std::to_string(++starts);
    // Created before the start, because the service opens it by name. Manual reset keeps it
    // signalled for a service that begins waiting late.
    quit_.reset(::CreateEventA(nullptr, TRUE, FALSE, quitName.c_str()));
    if (!quit_) return testing::AssertionFailure() << "no quit event (error " << ::GetLastError() << ")";
    const std::string stateText = std::to_string(state);
    // The service's own name arrives as argv[0], so these become argv[1] and argv[2].
    const char* arguments[] = {stateText.c_str(), quitName.c_str()};
    if (!::StartServiceA(service_.get(), 2, arguments))
        return testing::AssertionFailure() << "StartService failed (error " << ::GetLastError() << ")";
    const rig::ServiceStateSeen running = rig::WaitForServiceState(service_.get(), SERVICE_RUNNING);
    if (!running.reached) return testing::AssertionFailure() << "never running, last seen: " << running.text();
    if (state == SERVICE_RUNNING) return testing::AssertionSuccess();
    SERVICE_STATUS status = {};
    if (!::ControlService(service_.get(), kShowState, &status))
        return testing::AssertionFailure() << "the show-state control failed (error " << ::GetLastError() << ")";
    const rig::ServiceStateSeen shown = rig::WaitForServiceState(service_.get(), state);
    if (!shown.reached)
        return testing::AssertionFailure() << "never in state " << state << ", last seen: " << shown.text();
    return testing::AssertionSuccess();
}

void StandInService::stop() {
    if (HasState(service_.get(), SERVICE_STOPPED)) return;
    if (quit_) ::SetEvent(quit_.get());
    if (!rig::WaitForServiceState(service_.get(), SERVICE_STOPPED).reached) rig::StopService(service_.get());
}

}  // namespace testing_support
