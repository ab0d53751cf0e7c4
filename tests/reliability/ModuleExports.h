// The module's eight exports, looked up once by their exact names (null
// when missing).
#pragma once

#include <windows.h>

#include "TessaryModule.h"

namespace reliability {

struct ModuleExports {
    explicit ModuleExports(HMODULE module);
    bool complete() const;

    testing_support::DriverStatusFn getDriverStatus = nullptr;
    testing_support::DriverStatusFn getParallelDriverStatus = nullptr;
    testing_support::DriverStatusFn getUSBDriverStatus = nullptr;
    testing_support::ServiceStatusFn getServiceStatus = nullptr;
    testing_support::EnvironmentVarFn getEnvironmentVar = nullptr;
    testing_support::ServerDetailsFn getNetworkServerDetails = nullptr;
    testing_support::ProdSrvVerFn prodSrvVer = nullptr;
    testing_support::ParseFileFn parseFile = nullptr;
};

// A small key information document of three keys, one of each type, with
// the server version "7.1.0".
extern const char kThreeKeyDocument[];

}  // namespace reliability
