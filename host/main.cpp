// tessary-diag: the diagnostic host. Loads Tessary.dll as any host does,
// registers its sink with vestrial.dll, runs the inquiries the command line
// names and shows the module's lines with a decoded summary, as text or as
// one JSON document; doctor judges the findings, area by area; --html also
// writes the report as a file.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandLine.h"
#include "Doctor.h"
#include "DoctorReport.h"
#include "Encoding.h"
#include "HtmlReport.h"
#include "JsonReport.h"
#include "ModuleConsole.h"
#include "ModuleLoader.h"
#include "Output.h"
#include "Runner.h"
#include "Session.h"
#include "StreamOwner.h"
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

diag::DoctorRun JudgeRun(const diag::Options& options, const std::vector<diag::InquiryOutcome>& outcomes) {
    const diag::Findings findings = diag::GatherFindings(outcomes);
    const diag::RoleChoice role = diag::ChooseRole(options.role, findings);
    return {role, diag::Judge(findings, role.role)};
}

// The report file, written whole at the end; false (and said) when it cannot be.
bool WriteHtml(diag::Output& errors, UniqueStream& file, const std::string& path, const diag::Report& report) {
    const std::string html = diag::HtmlReport(report);
    const bool written = std::fwrite(html.data(), 1, html.size(), file.get()) == html.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) return true;
    errors.write("tessary-diag: --html " + diag::Utf8FromAnsi(path) + ": the report could not be written whole\n");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Taken before the module's console capture redirects standard output.
    diag::Output out(STD_OUTPUT_HANDLE);
    diag::Output errors(STD_ERROR_HANDLE);
    const diag::ParsedCommandLine parsed = diag::ParseCommandLine(argc, argv);
    if (!parsed.run) return parsed.exitCode;
    const diag::Options& options = parsed.options;
    const bool colour = options.doctor && !options.json && diag::WantsColour(out);

    // The report file is made first, so that a path it cannot take stops the
    // run before the inquiries.
    UniqueStream html;
    if (!options.htmlFile.empty()) {
        html.reset(std::fopen(options.htmlFile.c_str(), "wb"));
        if (!html) {
            errors.write("tessary-diag: --html " + diag::Utf8FromAnsi(options.htmlFile) + ": " +
                         diag::Utf8FromAnsi(std::strerror(errno)) + "\n");
            return diag::kExitUsage;
        }
    }
    if (!options.logFile.empty()) UseLogFile(options.logFile);
    const diag::TessaryLibrary library(options.modulePath);
    if (!library.loaded()) {
        errors.write("tessary-diag: " + library.failure() + "\n");
        if (html) {
            html.reset();
            ::DeleteFileA(options.htmlFile.c_str());  // no report: nothing ran
        }
        return diag::kExitModuleMissing;
    }

    diag::ModuleConsole console;
    diag::TextReport text(out);
    diag::InquiryObserver quiet;
    diag::Report report;
    report.modulePath = diag::Utf8FromAnsi(library.path());
    report.command = options.command;
    {
        // The doctor shows its verdicts once every inquiry has run.
        const bool live = !options.json && !options.doctor;
        diag::Session session(library, console, live ? static_cast<diag::InquiryObserver&>(text) : quiet,
                              !options.logFile.empty());
        report.outcomes = diag::RunInquiries(session, options);
    }
    report.machine = diag::ReadMachineFacts(report.outcomes);
    int exitCode = diag::ExitCodeFor(report.outcomes);
    if (options.doctor) {
        report.doctor = JudgeRun(options, report.outcomes);
        if (exitCode == diag::kExitRan && diag::AnyFailed(report.doctor->verdicts)) exitCode = diag::kExitAreaFailed;
    }
    report.exitCode = exitCode;
    if (options.json) {
        diag::WriteJson(out, diag::ReportJson(report));
    } else if (report.doctor) {
        out.write(diag::DoctorText(*report.doctor, report.outcomes, options.verbose, colour));
    }
    if (html && !WriteHtml(errors, html, options.htmlFile, report)) exitCode = diag::kExitUsage;
    ReportMissingExports(errors, report.outcomes);
    return exitCode;
}
