// The stand-in key-server service (TestService.cpp), registered with the
// real service control manager for the lifetime of the object and deleted
// after, whatever the test's outcome. Every wait is bounded: a service that
// does not reach a state within a few seconds fails the test.
#pragma once

#include <windows.h>

#include <string>

#include "MachineServices.h"
#include "Owners.h"

namespace service_testing {

class StandInService {
public:
    // Registers the stand-in under `name` (demand start, not started), after
    // removing a registration an earlier run may have left behind.
    explicit StandInService(const char* name);
    // Stops the service if it runs and deletes its registration.
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    bool registered() const { return service_.valid(); }
    // Starts the service and has it report `state`; false unless the manager
    // shows that state within a few seconds.
    bool start(DWORD state);

private:
    void stop();

    std::string name_;
    rig::UniqueServiceHandle manager_;
    rig::UniqueServiceHandle service_;
    rig::UniqueKernelHandle quit_;
};

// Removing one, stopped first, is the kit's.
using rig::RemoveService;

}  // namespace service_testing
