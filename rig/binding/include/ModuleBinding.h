// Tessary.dll bound the way any diagnostic host binds it: vestrial.dll first
// (the module imports it, and a host registers its sink in that copy), then
// the module itself by its full path, and its eight entry points by their
// exact export names, typed by tessary.h's pointer types. The host,
// the bench and the suites all bind through this.
#pragma once

#include <windows.h>

#include <string>

#include "Owners.h"
#include "tessary.h"
#include "vestrial.h"

namespace rig {

// The reporting library's entry a host registers its sink with.
using SetSinkFn = decltype(&VestrialSetSink);

constexpr char kModuleName[] = "Tessary.dll";
constexpr char kReportingName[] = "vestrial.dll";
constexpr char kSetSinkExport[] = "VestrialSetSink";

// The names a host passes to GetProcAddress.
constexpr char kGetDriverStatusExport[] = "GetDriverStatus";
constexpr char kGetParallelDriverStatusExport[] = "GetParallelDriverStatus";
constexpr char kGetUSBDriverStatusExport[] = "GetUSBDriverStatus";
constexpr char kGetServiceStatusExport[] = "GetServiceStatus";
constexpr char kGetEnvironmentVarExport[] = "GetEnvironmentVar";
constexpr char kGetNetworkServerDetailsExport[] = "GetNetworkServerDetails";
constexpr char kProdSrvVerExport[] = TESSARY_PRODSRVVER_EXPORT;
constexpr char kParseFileExport[] = TESSARY_PARSEFILE_EXPORT;

// The eight entry points of one loaded module, each null when it lacks it.
struct ModuleExports {
    ModuleExports() = default;
    explicit ModuleExports(HMODULE module);
    bool complete() const;

    TessaryGetDriverStatusFn getDriverStatus = nullptr;
    TessaryGetParallelDriverStatusFn getParallelDriverStatus = nullptr;
    TessaryGetUSBDriverStatusFn getUSBDriverStatus = nullptr;
    TessaryGetServiceStatusFn getServiceStatus = nullptr;
    TessaryGetEnvironmentVarFn getEnvironmentVar = nullptr;
    TessaryGetNetworkServerDetailsFn getNetworkServerDetails = nullptr;
    TessaryProdSrvVerFn prodSrvVer = nullptr;
    TessaryParseFileFn parseFile = nullptr;
};

// The step at which binding stopped.
enum class BindFailure {
    None,
    ModuleAbsent,        // no file at the module's path
    ReportingNotLoaded,  // vestrial.dll did not load (error())
    NoSetSink,           // vestrial.dll has no VestrialSetSink
    ModuleNotLoaded      // the module did not load (error())
};

class ModuleBinding {
public:
    // `modulePath` (UTF-8) empty: Tessary.dll in the running program's
    // folder. Both libraries are loaded by their wide names, so that folders
    // outside the ANSI code page do not stop them.
    explicit ModuleBinding(const std::string& modulePath = std::string());

    bool loaded() const { return failure_ == BindFailure::None; }
    BindFailure failure() const { return failure_; }
    // The system's error code of a failed load.
    DWORD error() const { return error_; }
    // The module's full path, and the reporting library's, in UTF-8.
    const std::string& path() const { return path_; }
    const std::string& reportingPath() const { return reportingPath_; }
    // A one-line account of a failure (UTF-8), for messages that need no more.
    std::string failureText() const;

    HMODULE handle() const { return module_.get(); }
    SetSinkFn setSink() const { return setSink_; }
    const ModuleExports& exports() const { return exports_; }

    // The export by its exact name, or null.
    FARPROC find(const char* exportName) const;
    template <class F>
    F get(const char* exportName) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(find(exportName)));
    }

private:
    std::string path_;
    std::string reportingPath_;
    BindFailure failure_ = BindFailure::None;
    DWORD error_ = ERROR_SUCCESS;
    rig::UniqueLibrary vestrial_;
    rig::UniqueLibrary module_;
    SetSinkFn setSink_ = nullptr;
    ModuleExports exports_;
};

// The folder of the running program in UTF-8, with a trailing backslash
// (empty when the system cannot say).
std::string ProgramFolder();
// The folder part of `path`, with its trailing separator.
std::string FolderOf(const std::string& path);

}  // namespace rig
