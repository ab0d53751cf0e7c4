/*
 * Checks paths before a run writes to them and supplies the wall-clock time for its outputs.
 * UseLogFile also changes the process: it sets an environment variable, so it has to run before
 * the module looks for its log.
 */
#include "OutputFiles.h"

#include <windows.h>

#include <chrono>

#include "Encoding.h"
#include "FileChecks.h"
#include "Files.h"
#include "Owners.h"
#include "SystemText.h"

namespace diag {

std::string UseLogFile(const std::string& file) {
    const std::string path = FullPath(file);
    const std::string named = "--log " + path;
    const rig::LogFileCheck log = rig::CheckLogFile(path);
    // Tested before usable() so that a folder gets its own message instead of a system error.
    if (log.folder) return named + ": this is a folder; the log is a file";
    if (!log.usable()) return named + ": the log cannot be opened: " + rig::SystemError(log.error);
    // Set wide: vestrial.dll reads it wide and opens the log by that name.
    ::SetEnvironmentVariableW(L"VESTRIAL_LOG", WideFromUtf8(path).c_str());
    return {};
}

std::string RefuseKeyDocument(const std::string& option, const std::string& file,
                              const std::vector<std::string>& documents) {
    for (const std::string& document : documents) {
        // The first match ends the search, and the message names both the file as given and the
        // document it collides with.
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
