// tessary-diag: the diagnostic host. Loads Tessary.dll as any host does,
// registers its sink with vestrial.dll, runs the inquiries the command line
// names and shows the module's lines with a decoded summary, as text or as
// one JSON document.
#include <windows.h>

#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "JsonReport.h"
#include "ModuleConsole.h"
#include "ModuleLoader.h"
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

void ReportMissingExports(const std::vector<diag::InquiryOutcome>& outcomes) {
    for (const diag::InquiryOutcome& outcome : outcomes) {
        if (outcome.exportMissing) {
            std::fprintf(stderr, "tessary-diag: %s: the %s inquiry did not run\n", outcome.skipped.c_str(),
                         outcome.inquiry.c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const diag::ParsedCommandLine parsed = diag::ParseCommandLine(argc, argv);
    if (!parsed.run) return parsed.exitCode;
    const diag::Options& options = parsed.options;

    if (!options.logFile.empty()) UseLogFile(options.logFile);
    const diag::TessaryLibrary library(options.modulePath);
    if (!library.loaded()) {
        std::fprintf(stderr, "tessary-diag: %s\n", library.failure().c_str());
        return diag::kExitModuleMissing;
    }

    diag::ModuleConsole console;
    diag::TextReport text(console.out());
    diag::InquiryObserver quiet;
    std::vector<diag::InquiryOutcome> outcomes;
    {
        diag::Session session(library, console, options.json ? quiet : static_cast<diag::InquiryObserver&>(text),
                              !options.logFile.empty());
        outcomes = diag::RunInquiries(session, options);
    }
    const int exitCode = diag::ExitCodeFor(outcomes);
    if (options.json) diag::WriteJson(console.out(), diag::ReportJson(library.path(), outcomes, exitCode));
    ReportMissingExports(outcomes);
    return exitCode;
}
