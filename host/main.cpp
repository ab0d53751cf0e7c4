// tessary-diag: the diagnostic host. Loads Tessary.dll as any host does,
// registers its sink with vestrial.dll, runs the inquiries the command line
// names and shows the module's lines with a decoded summary, as text or as
// one JSON document.
#include <windows.h>

#include <string>

#include "CommandLine.h"
#include "Encoding.h"
#include "JsonReport.h"
#include "ModuleConsole.h"
#include "ModuleLoader.h"
#include "Output.h"
#include "Owners.h"
#include "Runner.h"
#include "Session.h"
#include "TextReport.h"

namespace {

// --log: vestrial.dll writes every record to the file VESTRIAL_LOG names,
// and says nothing when it cannot. The host opens it first, as vestrial.dll
// will (appending, made when missing), so that a log that cannot be written
// is told before anything runs. The path is made absolute, since the keys
// inquiry may change folders. Empty, or why the log cannot be used.
std::string UseLogFile(const std::string& file) {
    char full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
    const std::string path = length > 0 && length < sizeof full ? std::string(full, length) : file;
    const std::string named = "--log " + diag::Utf8FromAnsi(path);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return named + ": this is a folder; the log is a file";
    }
    const UniqueFileHandle log(::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) {
        const DWORD code = ::GetLastError();
        return named + ": the log cannot be opened: " + diag::SystemMessage(code) + " (error " +
               std::to_string(code) + ")";
    }
    ::SetEnvironmentVariableA("VESTRIAL_LOG", path.c_str());
    return {};
}

// A run that stops before any inquiry: the message on standard error and,
// for --json, a document all the same.
int Stop(diag::Output& out, diag::Output& errors, bool json, const std::string& module, const std::string& message,
         int exitCode) {
    errors.write(message);
    if (json) {
        std::string note = message.substr(0, message.find('\n'));
        if (note.compare(0, 14, "tessary-diag: ") == 0) note.erase(0, 14);
        diag::WriteJson(out, diag::ReportJson(module, {}, exitCode, {note}));
    }
    return exitCode;
}

void ReportMissingExports(diag::Output& errors, const std::vector<diag::InquiryOutcome>& outcomes) {
    for (const diag::InquiryOutcome& outcome : outcomes) {
        if (outcome.exportMissing) {
            errors.write("tessary-diag: " + outcome.skipped + ": the " + outcome.inquiry + " inquiry did not run\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Taken before the module's console capture redirects standard output.
    diag::Output out(STD_OUTPUT_HANDLE);
    diag::Output errors(STD_ERROR_HANDLE);
    const diag::ParsedCommandLine parsed = diag::ParseCommandLine(argc, argv);
    if (!parsed.run) {
        // With --json, standard output holds the document alone.
        (parsed.json && !parsed.error.empty() ? errors : out).write(parsed.shown);
        if (parsed.error.empty() || (parsed.errorInHelp && !parsed.json)) return parsed.exitCode;
        return Stop(out, errors, parsed.json, {}, parsed.error, parsed.exitCode);
    }
    const diag::Options& options = parsed.options;

    if (!options.logFile.empty()) {
        const std::string problem = UseLogFile(options.logFile);
        if (!problem.empty()) return Stop(out, errors, options.json, {}, "tessary-diag: " + problem + "\n", diag::kExitUsage);
    }
    const diag::TessaryLibrary library(options.modulePath);
    const std::string modulePath = diag::Utf8FromAnsi(library.path());
    if (!library.loaded()) {
        return Stop(out, errors, options.json, modulePath, "tessary-diag: " + library.failure() + "\n",
                    diag::kExitModuleMissing);
    }

    diag::ModuleConsole console;
    diag::TextReport text(out);
    diag::InquiryObserver quiet;
    std::vector<diag::InquiryOutcome> outcomes;
    {
        diag::Session session(library, console, options.json ? quiet : static_cast<diag::InquiryObserver&>(text),
                              !options.logFile.empty());
        outcomes = diag::RunInquiries(session, options);
    }
    const int exitCode = diag::ExitCodeFor(outcomes);
    if (options.json) diag::WriteJson(out, diag::ReportJson(modulePath, outcomes, exitCode, {}));
    ReportMissingExports(errors, outcomes);
    return exitCode;
}
