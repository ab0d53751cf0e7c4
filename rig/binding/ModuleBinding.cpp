#include "ModuleBinding.h"

#include <vector>

#include "FileChecks.h"
#include "WideText.h"

namespace rig {
namespace {

template <class F>
F Find(HMODULE module, const char* name) {
    // Nothing checks F against the export's real signature; a missing name gives a null pointer.
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

HMODULE Load(const std::string& path) { return ::LoadLibraryW(WideFromUtf8(path).c_str()); }

}  // namespace

ModuleExports::ModuleExports(HMODULE module) {
    if (module == nullptr) return;
    getDriverStatus = Find<TessaryGetDriverStatusFn>(module, kGetDriverStatusExport);
    getParallelDriverStatus = Find<TessaryGetParallelDriverStatusFn>(module, kGetParallelDriverStatusExport);
    getUSBDriverStatus = Find<TessaryGetUSBDriverStatusFn>(module, kGetUSBDriverStatusExport);
    getServiceStatus = Find<TessaryGetServiceStatusFn>(module, kGetServiceStatusExport);
    getEnvironmentVar = Find<TessaryGetEnvironmentVarFn>(module, kGetEnvironmentVarExport);
    getNetworkServerDetails = Find<TessaryGetNetworkServerDetailsFn>(module, kGetNetworkServerDetailsExport);
    prodSrvVer = Find<TessaryProdSrvVerFn>(module, kProdSrvVerExport);
    parseFile = Find<TessaryParseFileFn>(module, kParseFileExport);
}

// A successful binding does not imply this: a missing export leaves its pointer null without
// setting a failure.
bool ModuleExports::complete() const {
    return getDriverStatus != nullptr && getParallelDriverStatus != nullptr && getUSBDriverStatus != nullptr &&
           getServiceStatus != nullptr && getEnvironmentVar != nullptr && getNetworkServerDetails != nullptr &&
           prodSrvVer != nullptr && parseFile != nullptr;
}

std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("\\/");
    // The separator is kept so that a file name can be appended directly; a bare file name gives
    // the empty text.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A truncated path returns the full buffer size, so only a smaller length proves the path
        // whole. The buffer doubles from 260 up to 33280 characters before giving up.
        if (length < path.size()) return FolderOf(Utf8FromWide(std::wstring_view(path.data(), length)));
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

ModuleBinding::ModuleBinding(const std::string& modulePath)
    : path_(FullPathName(modulePath.empty() ? ProgramFolder() + kModuleName : modulePath)),
      reportingPath_(FolderOf(path_) + kReportingName) {
    if (!IsFile(path_)) {
        failure_ = BindFailure::ModuleAbsent;
        return;
    }
    // The module binds vestrial.dll by its plain name: the copy beside the
    // module is the one it gets, and the sink must be registered in that copy.
    vestrial_.reset(Load(IsFile(reportingPath_) ? reportingPath_ : kReportingName));
    if (!vestrial_) {
        error_ = ::GetLastError();
        failure_ = BindFailure::ReportingNotLoaded;
        return;
    }
    setSink_ = Find<SetSinkFn>(vestrial_.get(), kSetSinkExport);
    if (setSink_ == nullptr) {
        failure_ = BindFailure::NoSetSink;
        return;
    }
    module_.reset(Load(path_));
    if (!module_) {
        error_ = ::GetLastError();
        failure_ = BindFailure::ModuleNotLoaded;
        return;
    }
    exports_ = ModuleExports(module_.get());
}

std::string ModuleBinding::failureText() const {
    switch (failure_) {
    case BindFailure::None: return {};
    case BindFailure::ModuleAbsent: return std::string(kModuleName) + " is not there: " + path_;
    case BindFailure::ReportingNotLoaded:
        return std::string(kReportingName) + " did not load from " + reportingPath_ + " (error " +
               std::to_string(error_) + ")";
    case BindFailure::NoSetSink: return std::string(kReportingName) + " has no entry " + kSetSinkExport;
    case BindFailure::ModuleNotLoaded:
        return std::string(kModuleName) + " did not load from " + path_ + " (error " + std::to_string(error_) + ")";
    }
    return {};
}

// Looks the name up on each call, so it also reaches exports that ModuleExports does not list.
FARPROC ModuleBinding::find(const char* exportName) const {
    return module_ ? ::GetProcAddress(module_.get(), exportName) : nullptr;
}

}  // namespace rig
