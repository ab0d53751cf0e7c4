// The module's eight exports, looked up once by their exact names (null
// when missing).
#pragma once

#include <windows.h>

#include <string>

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

// One call of an export and what it returned, as one text: "0 1/1/1" for an
// inquiry (result, then the VTX/ZDL/ZQW counters, preset to -7), "0 '7.1.0'"
// for ProdSrvVer, "0 3 VTX ZDL ZQW" for ParseFile (result, count, the type
// codes), the number alone for the others.
std::string CallServerDetails(const ModuleExports& e, const char* keyTypeName, const char* host);
std::string CallProdSrvVer(const ModuleExports& e);
std::string CallParseFile(const ModuleExports& e, const char* keyTypeName);
std::string CallServiceStatus(const ModuleExports& e, const char* kind);

// A small key information document of three keys, one of each type, with
// the server version "7.1.0".
extern const char kThreeKeyDocument[];

}  // namespace reliability
