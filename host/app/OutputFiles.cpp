#include "OutputFiles.h"

#include <windows.h>

#include <chrono>

#include "Encoding.h"
#include "Files.h"
#include "Owners.h"
#include "SystemText.h"

namespace diag {

std::string UseLogFile(const std::string& file) {
    const std::string path = FullPath(file);
    const std::wstring wide = WideFromUtf8(path);
    const std::string named = "--log " + path;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return named + ": this is a folder; the log is a file";
    }
    const rig::UniqueFileHandle log(::CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) {
        const DWORD code = ::GetLastError();
        return named + ": the log cannot be opened: " + rig::SystemError(code);
    }
    // Set wide: vestrial.dll reads it wide and opens the log by that name.
    ::SetEnvironmentVariableW(L"VESTRIAL_LOG", wide.c_str());
    return {};
}

std::string RefuseKeyDocument(const std::string& option, const std::string& file,
                              const std::vector<std::string>& documents) {
    for (const std::string& document : documents) {
        if (SameFile(file, document)) {
            std::string why = option;
            why += " " + file + ": this is the key document the run reads or stores (";
            why += document + "); name another file";
            return why;
        }
    }
    return {};
}

const OutputKind kHtmlOutput = {"--html", "the report", "html"};
const OutputKind kPromOutput = {"--prom", "the metrics file", "prom"};

double UnixTimeNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace diag
