#include "ModuleLoader.h"

#include "Encoding.h"

namespace diag {
namespace {

std::string LoadError(const std::string& what, const std::string& path, DWORD code) {
    return what + " cannot be loaded from " + Utf8FromAnsi(path) + ": " + SystemMessage(code) + " (error " +
           std::to_string(code) + ")";
}

}  // namespace

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    const UniqueLocalText owner(text);
    if (length == 0 || text == nullptr) return "unknown error";
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return Utf8FromAnsi(message);
}

std::string LoadFailure(const TessaryLibrary& library) {
    switch (library.failure()) {
    case rig::BindFailure::None: return {};
    case rig::BindFailure::ModuleAbsent:
        return std::string(rig::kModuleName) + " is not there: " + Utf8FromAnsi(library.path());
    case rig::BindFailure::ReportingNotLoaded:
        return LoadError(rig::kReportingName, library.reportingPath(), library.error()) + "; " + rig::kModuleName +
               " needs it to load";
    case rig::BindFailure::NoSetSink:
        return std::string(rig::kReportingName) + " has no entry " + rig::kSetSinkExport;
    case rig::BindFailure::ModuleNotLoaded: return LoadError(rig::kModuleName, library.path(), library.error());
    }
    return {};
}

}  // namespace diag
