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
#include "Runner.h"
#include "Session.h"
#include "TextReport.h"

namespace {

// --log: vestrial.dll writes every record to the file VESTRIAL_LOG names.
// The path is made absolute, since the keys inquiry may change folders.
void UseLogFile(const std::string& file) {
    char full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
    ::SetEnvironmentVariableA("VESTRIAL_LOG", length > 0 && length < sizeof full ? full : file.c_str());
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
    if (!parsed.run) return parsed.exitCode;
    const diag::Options& options = parsed.options;

    if (!options.logFile.empty()) UseLogFile(options.logFile);
    const diag::TessaryLibrary library(options.modulePath);
    if (!library.loaded()) {
        errors.write("tessary-diag: " + diag::LoadFailure(library) + "\n");
        return diag::kExitModuleMissing;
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
    if (options.json) diag::WriteJson(out, diag::ReportJson(diag::Utf8FromAnsi(library.path()), outcomes, exitCode));
    ReportMissingExports(errors, outcomes);
    return exitCode;
}
