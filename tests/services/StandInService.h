// The stand-in key-server service (TestService.cpp), registered with the
// real service control manager for the lifetime of the object and deleted
// after, whatever the test's outcome. Every wait is bounded, generously: a
// service that never reaches a state fails the test with the state it was
// last seen in.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "MachineServices.h"
#include "Owners.h"

namespace testing_support {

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
    // Starts the service and has it report `state`; a failure unless the
    // manager shows that state in time, with what it showed instead.
    testing::AssertionResult start(DWORD state);

private:
    void stop();

    std::string name_;
    rig::UniqueServiceHandle manager_;
    rig::UniqueServiceHandle service_;
    rig::UniqueKernelHandle quit_;
};

// Removing one, stopped first, is the kit's.
using rig::RemoveService;

}  // namespace testing_support
