#include "Run.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "Doctor.h"
#include "Encoding.h"
#include "Files.h"
#include "HtmlPage.h"
#include "JsonDocument.h"
#include "ModuleConsole.h"
#include "ModuleContract.h"
#include "ModuleLibrary.h"
#include "OutputFiles.h"
#include "OutputTargets.h"
#include "Plan.h"
#include "PromText.h"
#include "Redaction.h"
#include "RunEnding.h"
#include "RunFiles.h"
#include "RunResult.h"
#include "RunLog.h"
#include "Session.h"
#include "SupportBundle.h"
#include "TextRender.h"
#include "WholeFile.h"
#include "WorkingFolder.h"

namespace diag {
namespace {

// The text shown as the inquiries run. With --redact it is drawn once the
// run is over, from the redacted outcomes: only then are the values to
// replace known.
class LiveText : public InquiryObserver {
public:
    LiveText(Output& out, bool held) : out_(out), held_(held) {}
    void started(const InquiryRecord& record) override { write(StartedText(record)); }
    void line(const ModuleLine& line) override { write(LineText(line)); }
    void console(const std::string& text) override { write(ConsoleText(text)); }
    void finished(const InquiryOutcome& outcome) { write(FinishedText(outcome)); }
    // The outcomes as the live text would have shown them.
    void drawHeld(const std::vector<InquiryOutcome>& outcomes) {
        if (!held_) return;
        for (const InquiryOutcome& outcome : outcomes) {
            std::string text = StartedText(outcome);
            for (const ModuleLine& sent : outcome.lines) text += LineText(sent);
            out_.write(text + ConsoleText(outcome.console) + FinishedText(outcome));
        }
    }

private:
    void write(const std::string& text) {
        if (!held_) out_.write(text);
    }

    Output& out_;
    bool held_;
};

// A text beside the run's data as the outputs show it: redacted with
// --redact, as the host's own words around values or as a foreign text (the
// module's log, the server's document). A named type, not a lambda: it
// reaches std::function's name, and so the PDB.
struct RedactedText {
    const Redaction* redaction;
    bool foreign = false;
    std::string operator()(const std::string& text) const {
        if (redaction == nullptr) return text;
        return foreign ? redaction->text(text) : redaction->prose(text);
    }
};

// A run that stops before any inquiry: the message on standard error and,
// for --json, a document all the same.
int Stop(Output& out, Output& errors, const Options& options, RunResult& run, const std::string& message,
         int exitCode, RunEnding* ending = nullptr) {
    // A Ctrl-C that came first ends the run.
    if (ending != nullptr && !ending->comeToEnd()) ::Sleep(INFINITE);
    const bool json = options.json;
    run.machine = ReadMachineFacts({}, {});
    const Redaction redaction(run);
    errors.write(options.redact ? redaction.prose(message) : message);
    if (json) {
        std::string note = message.substr(0, message.find('\n'));
        if (note.compare(0, 14, "tessary-diag: ") == 0) note.erase(0, 14);
        run.notes = {note};
        run.exitCode = exitCode;
        if (options.redact) redaction(run, options.ignored);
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

std::vector<InquiryOutcome> Inquire(const TessaryLibrary& library, const Options& options, LiveText& text,
                                    RunEnding& ending) {
    ModuleConsole console;
    InquiryObserver quiet;
    // The doctor shows its verdicts once every inquiry has run.
    const bool live = !options.json && !options.doctor;
    const bool logged = !options.logFile.empty() || !options.bundleFile.empty();
    Session session(library, console, live ? static_cast<InquiryObserver&>(text) : quiet, logged);
    return RunInquiries(session, options, [&](const InquiryOutcome& outcome) {
        ending.finished(outcome);
        if (live) text.finished(outcome);
    });
}

// --prom: the run's metrics, whatever its verdicts and exit code.
std::string WriteProm(StagedFile& file, const RunResult& run, std::chrono::steady_clock::time_point started) {
    const double duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return file.commit(PromText(run, {UnixTimeNow(), duration}));
}

// An output that cannot be used, before any is touched: those judged
// together, then where no bundle can be put.
std::string RefusedOutput(const Options& options) {
    std::string problem = RefusedOutputs(options);
    if (!problem.empty() || options.bundleFile.empty()) return problem;
    return WholeFileProblem(options.bundleFile, "--bundle " + options.bundleFile);
}

// --bundle: the run as every renderer draws it, its log and its document.
std::string WriteRunBundle(const Options& options, const RunResult& run, const RunLog& log, const Shown& shown,
                           std::chrono::steady_clock::time_point started) {
    const double duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return WriteBundle(options.bundleFile, "--bundle " + options.bundleFile, run, {log.taken(), UnixTimeNow(), duration},
                       shown);
}

// Whether the run's server inquiry stores keyinfo.xml in the working folder.
bool StoresKeyDocument(const Options& options) {
    return !options.offline && std::find(options.steps.begin(), options.steps.end(), Step::Server) != options.steps.end();
}

}  // namespace

Judgement JudgeRun(const Options& options, const std::vector<InquiryOutcome>& outcomes) {
    return JudgeRun(outcomes, options.role, options.ignored);
}

std::string LineVersion(const std::vector<InquiryOutcome>& outcomes) {
    for (const InquiryOutcome& outcome : outcomes) {
        if (!outcome.lines.empty()) return outcome.lines.front().version;
    }
    return {};
}

int Run(const ParsedCommandLine& parsed, Output& out, Output& errors) {
    const auto started = std::chrono::steady_clock::now();
    RunResult run;
    if (!parsed.run) {
        // With --json, standard output holds the document alone.
        (parsed.json && !parsed.error.empty() ? errors : out).write(parsed.shown);
        if (parsed.error.empty() || (parsed.errorInHelp && !parsed.json)) return parsed.exitCode;
        Options stopped = parsed.options;
        stopped.json = parsed.json;
        return Stop(out, errors, stopped, run, parsed.error, parsed.exitCode);
    }
    const Options& options = parsed.options;
    run.command = options.command;
    const bool colour = options.doctor && !options.json && WantsColour(out);
    // The folders of the run's temporary files: its targets' and the
    // temporary folder. From here a Ctrl-C or a crash ends the run there.
    const std::vector<std::wstring> folders = {OutputFolder(options.promFile), OutputFolder(options.htmlFile),
                                               OutputFolder(options.bundleFile), rig::TempFolder()};
    RunEnding ending(options, out, errors, folders);

    const std::string refused = RefusedOutput(options);
    if (!refused.empty()) {
        return Stop(out, errors, options, run, "tessary-diag: " + refused + "\n", kExitUsage, &ending);
    }
    const std::string misplaced = StoresKeyDocument(options) ? MisplacedWorkingFolder() : std::string();
    if (!misplaced.empty()) {
        errors.write("tessary-diag: " + misplaced + "\n");
        run.notes.push_back(misplaced);
        ending.noted(misplaced);
    }
    // Those a killed run left beside this run's files or in the temporary
    // folder, before this run makes its own.
    RemoveDeadRunsFiles(folders);
    StagedFile prom(kPromOutput);  // removed unless the run comes to its end
    if (!options.promFile.empty()) {
        const std::string problem = prom.open(options.promFile);
        if (!problem.empty()) return Stop(out, errors, options, run, "tessary-diag: " + problem + "\n", kExitUsage, &ending);
    }
    StagedFile html(kHtmlOutput);
    if (!options.htmlFile.empty()) {
        const std::string problem = html.open(options.htmlFile);
        if (!problem.empty()) return Stop(out, errors, options, run, "tessary-diag: " + problem + "\n", kExitUsage, &ending);
    }
    if (!options.logFile.empty()) {
        const std::string problem = UseLogFile(options.logFile);
        if (!problem.empty()) return Stop(out, errors, options, run, "tessary-diag: " + problem + "\n", kExitUsage, &ending);
    }
    RunLog runLog;  // the bundle's log of this run
    if (!options.bundleFile.empty()) {
        const std::string problem = runLog.open(options.logFile);
        if (!problem.empty()) return Stop(out, errors, options, run, "tessary-diag: --bundle: " + problem + "\n", kExitUsage,
                        &ending);
    }
    const TessaryLibrary library(options.modulePath);
    run.modulePath = library.path();
    const std::string unusable = LoadFailure(library);
    if (!unusable.empty()) {
        return Stop(out, errors, options, run, "tessary-diag: " + unusable + "\n", kExitModuleMissing, &ending);
    }

    // The doctor and --json show no live text.
    LiveText live(out, options.redact && !options.json && !options.doctor);
    ending.loaded(library.path());
    run.outcomes = Inquire(library, options, live, ending);
    // A Ctrl-C that came first ends the run; one that comes now is left to it.
    if (!ending.comeToEnd()) ::Sleep(INFINITE);
    run.machine = ReadMachineFacts(library.path(), LineVersion(run.outcomes));
    run.machine.moduleSees64Bit = ModuleSees64Bit(run.machine.processorIdentifier);
    const Redaction redaction(run);
    // What goes to standard error names paths and hosts too.
    const RedactedText shown{options.redact ? &redaction : nullptr};
    int exitCode = ExitCodeFor(run.outcomes);
    if (options.doctor) {
        run.doctor = JudgeRun(options, run.outcomes);
        if (exitCode == kExitRan && AnyFailed(run.doctor->verdicts)) exitCode = kExitAreaFailed;
    }
    // Once, before any output: every renderer draws the redacted run.
    if (options.redact) redaction(run, options.ignored);
    live.drawHeld(run.outcomes);
    run.exitCode = exitCode;
    run.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // The file first: a page that could not be written changes the exit.
    const std::string unwritten = html.opened() ? html.commit(HtmlPage(run)) : std::string();
    if (!unwritten.empty()) {
        errors.write(shown("tessary-diag: " + unwritten + "\n"));
        run.notes.push_back(unwritten);
        run.exitCode = exitCode = kExitUsage;
    } else if (!options.htmlFile.empty()) {
        // Standard error, so that standard output stays the document alone.
        errors.write("tessary-diag: the report is written to " + shown(html.target()) + "\n");
    }
    const std::string unwrittenProm = prom.opened() ? WriteProm(prom, run, started) : std::string();
    if (!unwrittenProm.empty()) {
        errors.write(shown("tessary-diag: " + unwrittenProm + "\n"));
        run.notes.push_back(unwrittenProm);
        run.exitCode = exitCode = kExitUsage;
    } else if (!options.promFile.empty()) {
        errors.write("tessary-diag: the metrics are written to " + shown(prom.target()) + "\n");
    }
    if (!options.logFile.empty()) {
        errors.write("tessary-diag: vestrial.dll's log is appended to " + shown(FullPath(options.logFile)) + "\n");
    }
    if (!options.bundleFile.empty()) {
        // The run is redacted already; its log and its document are the module's and the server's texts.
        const RedactedText foreign{options.redact ? &redaction : nullptr, true};
        const std::string unwrittenBundle = WriteRunBundle(options, run, runLog, foreign, started);
        if (!unwrittenBundle.empty()) {
            errors.write(shown("tessary-diag: " + unwrittenBundle + "\n"));
            run.notes.push_back(unwrittenBundle);
            run.exitCode = exitCode = kExitUsage;
        } else {
            errors.write("tessary-diag: the support bundle is written to " + shown(FullPath(options.bundleFile)) + "\n");
        }
    }
    if (options.json) {
        out.write(JsonDocument(run));
    } else if (run.doctor) {
        out.write(DoctorText(*run.doctor, run.outcomes, options.verbose, colour));
    }
    ending.shown();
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
