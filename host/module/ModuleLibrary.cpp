/*
 * Turns the outcome of binding the libraries into one UTF-8 message, or an empty string when they
 * can be used. The binding's failure code picks the wording, and where a load was refused the
 * system's text for the saved error code is added.
 */
#include "ModuleLibrary.h"

#include "Encoding.h"
#include "SystemText.h"

namespace diag {
namespace {

std::string LoadError(const std::string& what, const std::string& path, DWORD code) {
    // The loader's texts name the file as their insert ("%1 is not a valid
    // Win32 application.").
    return what + " cannot be loaded from " + path + ": " + rig::SystemError(code, {path});
}

// One export found is enough to make this false, so a module that lacks only some of them passes
// here; a single missing export is noted later, when Session looks it up for an inquiry.
bool HasNoExport(const rig::ModuleExports& e) {
    return e.getDriverStatus == nullptr && e.getParallelDriverStatus == nullptr && e.getUSBDriverStatus == nullptr &&
           e.getServiceStatus == nullptr && e.getEnvironmentVar == nullptr && e.getNetworkServerDetails == nullptr &&
           e.prodSrvVer == nullptr && e.parseFile == nullptr;
}

}  // namespace

std::string LoadFailure(const TessaryLibrary& library) {
    switch (library.failure()) {
    case rig::BindFailure::None:
        if (!HasNoExport(library.exports())) return {};
        return library.path() + " is not the Tessary module: it has none of " + rig::kModuleName + "'s exports";
    case rig::BindFailure::ModuleAbsent:
        return std::string(rig::kModuleName) + " is not there: " + library.path();
    case rig::BindFailure::ReportingNotLoaded:
        return LoadError(rig::kReportingName, library.reportingPath(), library.error()) + "; " + rig::kModuleName +
               " needs it to load";
    case rig::BindFailure::NoSetSink:
        return std::string(rig::kReportingName) + " has no entry " + rig::kSetSinkExport;
    case rig::BindFailure::ModuleNotLoaded: return LoadError(rig::kModuleName, library.path(), library.error());
    }
    // Reached only by a value outside the cases above, since each of them returns.
    return {};
}

}  // namespace diag
