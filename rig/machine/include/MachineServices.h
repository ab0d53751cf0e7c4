// Machine state: installed services.
// Made on the Wine prefix the caller runs in and taken away again; the
// suites hold it for one test (taking the matching CTest lock,
// machine-drivers or machine-services), the bench for its whole run.
#pragma once

#include <windows.h>

#include <string>

namespace rig {

// Installs a demand-start service running `binary`; true when it is there
// (an existing one included).
bool InstallService(const char* name, const std::string& binary);
// Stops a service of that name (ending its process if it will not stop) and
// deletes it; true when no such service is left.
bool RemoveService(const char* name);
// What a bounded wait for a service state saw last.
struct ServiceStateSeen {
    bool reached = false;
    DWORD state = 0;  // the last state the manager showed
    DWORD error = 0;  // set when the status could not be read
    // "state 2", or "no state (error 6)": for a failure's message.
    std::string text() const;
};
// Waits until `service` shows `state`, within a deadline generous enough for
// a loaded machine.
ServiceStateSeen WaitForServiceState(SC_HANDLE service, DWORD state);
// Stops `service`, ending its process if it does not stop when told.
void StopService(SC_HANDLE service);
// The manager drops a deleted service once its last handle is closed.
bool WaitUntilServiceGone(SC_HANDLE manager, const char* name);

// An installed, never started service for the lifetime of the object.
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

}  // namespace rig
