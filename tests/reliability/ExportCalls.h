// What the soak and the concurrency cases share beyond the rig: one call of
// an export as one text, the module's driver files, and a hold on the
// service manager that keeps a fault of Wine's out of threaded service calls.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "MachineDriverFiles.h"
#include "ModuleBinding.h"

namespace testing_support {

// One call of an export and what it returned, as one text: "0 1/1/1" for an
// inquiry (result, then the VTX/ZDL/ZQW counters, preset to -7), "0 '7.1.0'"
// for ProdSrvVer, "0 3 VTX ZDL ZQW" for ParseFile (result, count, the type
// codes), the number alone for the others.
std::string CallServerDetails(const rig::ModuleExports& e, const char* keyTypeName, const char* host);
std::string CallProdSrvVer(const rig::ModuleExports& e);
std::string CallParseFile(const rig::ModuleExports& e, const char* keyTypeName);
std::string CallServiceStatus(const rig::ModuleExports& e, const char* kind);

// The module's four driver files (both USB and both parallel ones), but the
// one named `leftOut` ("QUORVANE.SYS") when given, in the 32-bit view or,
// with `real64`, where the module looks on a 64-bit machine (the real system
// folder; on 32-bit Windows the one view); a test fails when one cannot be
// made.
std::vector<std::shared_ptr<rig::ScopedDriverFile>> MakeDriverFiles(bool real64, const char* leftOut = nullptr);

// Wine 8 fails service calls made at once on several threads of a process
// with "Invalid handle" (6) while the process holds no other handle of the
// service manager: the bare OpenSCManagerA, OpenServiceA and
// QueryServiceStatus show it, without the module. Cases that call the
// service export on several threads at once hold one for their length, so
// that this fault of Wine's stays out of the module's results. Measured on
// eight threads: without the held handle 46 of 24 000 calls of the export
// gave another result; with it, none of 24 000 bare sequences and none of
// 24 000 calls of the export.
class ServiceManagerHeld {
public:
    ServiceManagerHeld() : manager_(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)) {}
    ~ServiceManagerHeld() {
        if (manager_ != nullptr) ::CloseServiceHandle(manager_);
    }
    ServiceManagerHeld(const ServiceManagerHeld&) = delete;
    ServiceManagerHeld& operator=(const ServiceManagerHeld&) = delete;
    bool held() const { return manager_ != nullptr; }

private:
    SC_HANDLE manager_;
};

}  // namespace testing_support
