// tessary-diag: the diagnostic host. Loads Tessary.dll as any host does,
// registers its sink with vestrial.dll, runs the inquiries the command line
// names and shows the module's lines with a decoded summary, as text or as
// one JSON document; doctor judges the findings, area by area; --html also
// writes the report as a file, doctor --prom the verdicts as metrics.
#include <windows.h>

#include <cerrno>
#include <chrono>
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
#include "PromFile.h"
#include "Owners.h"
#include "Report.h"
#include "Runner.h"
#include "Session.h"
#include "StreamOwner.h"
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

// --html: the report file is made before anything runs, so that a path it
// cannot take stops the run at once. Empty, or why it cannot be made.
std::string MakeHtmlFile(const std::string& path, UniqueStream& file) {
    file.reset(std::fopen(path.c_str(), "wb"));
    if (file) return {};
    return "--html " + diag::Utf8FromAnsi(path) + ": " + diag::Utf8FromAnsi(std::strerror(errno));
}

// The report file, written whole at the end. Empty, or why it was not.
std::string WriteHtml(UniqueStream& file, const std::string& path, const diag::Report& report) {
    const std::string html = diag::HtmlReport(report);
    const bool written = std::fwrite(html.data(), 1, html.size(), file.get()) == html.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) return {};
    return "--html " + diag::Utf8FromAnsi(path) + ": the report could not be written whole";
}

// A run that stops before any inquiry: the message on standard error and,
// for --json, a document all the same.
int Stop(diag::Output& out, diag::Output& errors, bool json, diag::Report& report, const std::string& message,
         int exitCode) {
    errors.write(message);
    if (json) {
        std::string note = message.substr(0, message.find('\n'));
        if (note.compare(0, 14, "tessary-diag: ") == 0) note.erase(0, 14);
        report.machine = diag::ReadMachineFacts({}, {});
        report.notes = {note};
        report.exitCode = exitCode;
        diag::WriteJson(out, diag::ReportJson(report));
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

// --prom: the run's metrics, whatever its verdicts and exit code. Empty, or
// why the file was not written.
std::string WriteProm(diag::PromFile& file, const diag::Report& report, std::chrono::steady_clock::time_point started) {
    const diag::Findings findings = diag::GatherFindings(report.outcomes);
    const double duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return file.commit(diag::PromText(
        {*report.doctor, findings.keys.keys, report.machine, report.exitCode, diag::UnixTimeNow(), duration}));
}

diag::DoctorRun JudgeRun(const diag::Options& options, const std::vector<diag::InquiryOutcome>& outcomes) {
    const diag::Findings findings = diag::GatherFindings(outcomes);
    const diag::RoleChoice role = diag::ChooseRole(options.role, findings);
    return {role, diag::Judge(findings, role.role)};
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    // Taken before the module's console capture redirects standard output.
    diag::Output out(STD_OUTPUT_HANDLE);
    diag::Output errors(STD_ERROR_HANDLE);
    const diag::ParsedCommandLine parsed = diag::ParseCommandLine(argc, argv);
    diag::Report report;
    if (!parsed.run) {
        // With --json, standard output holds the document alone.
        (parsed.json && !parsed.error.empty() ? errors : out).write(parsed.shown);
        if (parsed.error.empty() || (parsed.errorInHelp && !parsed.json)) return parsed.exitCode;
        return Stop(out, errors, parsed.json, report, parsed.error, parsed.exitCode);
    }
    const diag::Options& options = parsed.options;
    report.command = options.command;
    const bool colour = options.doctor && !options.json && diag::WantsColour(out);

    diag::PromFile prom;  // removed unless the run comes to its end
    if (!options.promFile.empty()) {
        const std::string problem = prom.open(options.promFile);
        if (!problem.empty()) return Stop(out, errors, options.json, report, "tessary-diag: " + problem + "\n", diag::kExitUsage);
    }
    UniqueStream html;
    if (!options.htmlFile.empty()) {
        const std::string problem = MakeHtmlFile(options.htmlFile, html);
        if (!problem.empty()) return Stop(out, errors, options.json, report, "tessary-diag: " + problem + "\n", diag::kExitUsage);
    }
    if (!options.logFile.empty()) {
        const std::string problem = UseLogFile(options.logFile);
        if (!problem.empty()) return Stop(out, errors, options.json, report, "tessary-diag: " + problem + "\n", diag::kExitUsage);
    }
    const diag::TessaryLibrary library(options.modulePath);
    report.modulePath = diag::Utf8FromAnsi(library.path());
    if (!library.loaded()) {
        if (html) {
            html.reset();
            ::DeleteFileA(options.htmlFile.c_str());  // no report: nothing ran
        }
        return Stop(out, errors, options.json, report, "tessary-diag: " + diag::LoadFailure(library) + "\n",
                    diag::kExitModuleMissing);
    }

    diag::ModuleConsole console;
    diag::TextReport text(out);
    diag::InquiryObserver quiet;
    {
        // The doctor shows its verdicts once every inquiry has run.
        const bool live = !options.json && !options.doctor;
        diag::Session session(library, console, live ? static_cast<diag::InquiryObserver&>(text) : quiet,
                              !options.logFile.empty());
        report.outcomes = diag::RunInquiries(session, options);
    }
    report.machine = diag::ReadMachineFacts(library.path(), report.outcomes);
    int exitCode = diag::ExitCodeFor(report.outcomes);
    if (options.doctor) {
        report.doctor = JudgeRun(options, report.outcomes);
        if (exitCode == diag::kExitRan && diag::AnyFailed(report.doctor->verdicts)) exitCode = diag::kExitAreaFailed;
    }
    report.exitCode = exitCode;
    // The file first: a report that could not be written changes the exit.
    const std::string unwritten = html ? WriteHtml(html, options.htmlFile, report) : std::string();
    if (!unwritten.empty()) {
        errors.write("tessary-diag: " + unwritten + "\n");
        report.notes.push_back(unwritten);
        report.exitCode = exitCode = diag::kExitUsage;
    }
    const std::string unwrittenProm = prom.opened() ? WriteProm(prom, report, started) : std::string();
    if (!unwrittenProm.empty()) {
        errors.write("tessary-diag: " + unwrittenProm + "\n");
        report.notes.push_back(unwrittenProm);
        report.exitCode = exitCode = diag::kExitUsage;
    }
    if (options.json) {
        diag::WriteJson(out, diag::ReportJson(report));
    } else if (report.doctor) {
        out.write(diag::DoctorText(*report.doctor, report.outcomes, options.verbose, colour));
    }
    ReportMissingExports(errors, report.outcomes);
    return exitCode;
}
