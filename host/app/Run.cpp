#include "Run.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "Doctor.h"
#include "Encoding.h"
#include "HtmlPage.h"
#include "JsonDocument.h"
#include "ModuleConsole.h"
#include "ModuleLibrary.h"
#include "OutputFiles.h"
#include "Plan.h"
#include "RunResult.h"
#include "Session.h"
#include "TextRender.h"

namespace diag {
namespace {

// The text shown as the inquiries run.
class LiveText : public InquiryObserver {
public:
    explicit LiveText(Output& out) : out_(out) {}
    void started(const InquiryRecord& record) override { out_.write(StartedText(record)); }
    void line(const ModuleLine& line) override { out_.write(LineText(line)); }
    void console(const std::string& text) override { out_.write(ConsoleText(text)); }
    void finished(const InquiryOutcome& outcome) { out_.write(FinishedText(outcome)); }

private:
    Output& out_;
};

// A run that stops before any inquiry: the message on standard error and,
// for --json, a document all the same.
int Stop(Output& out, Output& errors, bool json, RunResult& run, const std::string& message, int exitCode) {
    errors.write(message);
    if (json) {
        std::string note = message.substr(0, message.find('\n'));
        if (note.compare(0, 14, "tessary-diag: ") == 0) note.erase(0, 14);
        run.machine = ReadMachineFacts({}, {});
        run.notes = {note};
        run.exitCode = exitCode;
        out.write(JsonDocument(run));
    }
    return exitCode;
}

void TellMissingExports(Output& errors, const std::vector<InquiryOutcome>& outcomes) {
    for (const InquiryOutcome& outcome : outcomes) {
        if (outcome.exportMissing) {
            errors.write("tessary-diag: " + outcome.skipped + ": the " + outcome.inquiry + " inquiry did not run\n");
        }
    }
}

Judgement JudgeRun(const Options& options, const std::vector<InquiryOutcome>& outcomes) {
    const Findings findings = GatherFindings(outcomes);
    const RoleChoice role = ChooseRole(options.role, findings);
    return {role, Judge(findings, role.role)};
}

// The version the module's first line carried.
std::string LineVersion(const std::vector<InquiryOutcome>& outcomes) {
    for (const InquiryOutcome& outcome : outcomes) {
        if (!outcome.lines.empty()) return outcome.lines.front().version;
    }
    return {};
}

std::vector<InquiryOutcome> Inquire(const TessaryLibrary& library, const Options& options, Output& out) {
    ModuleConsole console;
    LiveText text(out);
    InquiryObserver quiet;
    // The doctor shows its verdicts once every inquiry has run.
    const bool live = !options.json && !options.doctor;
    Session session(library, console, live ? static_cast<InquiryObserver&>(text) : quiet, !options.logFile.empty());
    return RunInquiries(session, options, [&](const InquiryOutcome& outcome) {
        if (live) text.finished(outcome);
    });
}

}  // namespace

int Run(const ParsedCommandLine& parsed, Output& out, Output& errors) {
    RunResult run;
    if (!parsed.run) {
        // With --json, standard output holds the document alone.
        (parsed.json && !parsed.error.empty() ? errors : out).write(parsed.shown);
        if (parsed.error.empty() || (parsed.errorInHelp && !parsed.json)) return parsed.exitCode;
        return Stop(out, errors, parsed.json, run, parsed.error, parsed.exitCode);
    }
    const Options& options = parsed.options;
    run.command = options.command;
    const bool colour = options.doctor && !options.json && WantsColour(out);

    UniqueStream html;
    if (!options.htmlFile.empty()) {
        const std::string problem = MakeHtmlFile(options.htmlFile, html);
        if (!problem.empty()) return Stop(out, errors, options.json, run, "tessary-diag: " + problem + "\n", kExitUsage);
    }
    if (!options.logFile.empty()) {
        const std::string problem = UseLogFile(options.logFile);
        if (!problem.empty()) return Stop(out, errors, options.json, run, "tessary-diag: " + problem + "\n", kExitUsage);
    }
    const TessaryLibrary library(options.modulePath);
    run.modulePath = Utf8FromAnsi(library.path());
    if (!library.loaded()) {
        if (html) {
            html.reset();
            ::DeleteFileA(options.htmlFile.c_str());  // no page: nothing ran
        }
        return Stop(out, errors, options.json, run, "tessary-diag: " + LoadFailure(library) + "\n",
                    kExitModuleMissing);
    }

    const auto started = std::chrono::steady_clock::now();
    run.outcomes = Inquire(library, options, out);
    run.machine = ReadMachineFacts(library.path(), LineVersion(run.outcomes));
    int exitCode = ExitCodeFor(run.outcomes);
    if (options.doctor) {
        run.doctor = JudgeRun(options, run.outcomes);
        if (exitCode == kExitRan && AnyFailed(run.doctor->verdicts)) exitCode = kExitAreaFailed;
    }
    run.exitCode = exitCode;
    run.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // The file first: a page that could not be written changes the exit.
    const std::string unwritten = html ? WriteHtmlFile(html, options.htmlFile, HtmlPage(run)) : std::string();
    if (!unwritten.empty()) {
        errors.write("tessary-diag: " + unwritten + "\n");
        run.notes.push_back(unwritten);
        run.exitCode = exitCode = kExitUsage;
    }
    if (options.json) {
        out.write(JsonDocument(run));
    } else if (run.doctor) {
        out.write(DoctorText(*run.doctor, run.outcomes, options.verbose, colour));
    }
    TellMissingExports(errors, run.outcomes);
    // A server inquiry the host stopped waiting for still runs inside the
    // module, on its own thread: the process ends here, its output written
    // (unbuffered) and the report closed, without unloading the module
    // under that thread or waiting for it.
    if (std::any_of(run.outcomes.begin(), run.outcomes.end(), [](const InquiryOutcome& o) { return !o.finished; })) {
        ::ExitProcess(static_cast<UINT>(exitCode));
    }
    return exitCode;
}

}  // namespace diag
