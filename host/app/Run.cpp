#include "Run.h"

#include <windows.h>

#include <string>

#include "Doctor.h"
#include "Encoding.h"
#include "Files.h"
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

// The key documents the plan reads or stores: keyinfo.xml in the working
// folder for the server inquiry, the readers' document for keys.
std::vector<std::string> KeyDocuments(const Options& options) {
    std::vector<std::string> documents;
    for (const Step step : options.steps) {
        if (step == Step::Server) documents.push_back(KeyDocumentPath({}));
        if (step == Step::Keys) documents.push_back(KeyDocumentPath(options.keysFile));
    }
    return documents;
}

// An output file that names a key document, before either file is touched.
std::string RefusedOutput(const Options& options) {
    const std::vector<std::string> documents = KeyDocuments(options);
    std::string problem;
    if (!options.htmlFile.empty()) problem = RefuseKeyDocument("--html", options.htmlFile, documents);
    if (problem.empty() && !options.logFile.empty()) problem = RefuseKeyDocument("--log", options.logFile, documents);
    return problem;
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

    const std::string refused = RefusedOutput(options);
    if (!refused.empty()) return Stop(out, errors, options.json, run, "tessary-diag: " + refused + "\n", kExitUsage);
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
    run.modulePath = library.path();
    const std::string unusable = LoadFailure(library);
    if (!unusable.empty()) {
        if (html) {
            html.reset();
            ::DeleteFileW(WideFromUtf8(options.htmlFile).c_str());  // no page: nothing ran
        }
        return Stop(out, errors, options.json, run, "tessary-diag: " + unusable + "\n", kExitModuleMissing);
    }

    run.outcomes = Inquire(library, options, out);
    run.machine = ReadMachineFacts(library.path(), LineVersion(run.outcomes));
    int exitCode = ExitCodeFor(run.outcomes);
    if (options.doctor) {
        run.doctor = JudgeRun(options, run.outcomes);
        if (exitCode == kExitRan && AnyFailed(run.doctor->verdicts)) exitCode = kExitAreaFailed;
    }
    run.exitCode = exitCode;
    // The file first: a page that could not be written changes the exit.
    const std::string unwritten = html ? WriteHtmlFile(html, options.htmlFile, HtmlPage(run)) : std::string();
    if (!unwritten.empty()) {
        errors.write("tessary-diag: " + unwritten + "\n");
        run.notes.push_back(unwritten);
        run.exitCode = exitCode = kExitUsage;
    } else if (!options.htmlFile.empty()) {
        // Standard error, so that standard output stays the document alone.
        errors.write("tessary-diag: the report is written to " + FullPath(options.htmlFile) + "\n");
    }
    if (options.json) {
        out.write(JsonDocument(run));
    } else if (run.doctor) {
        out.write(DoctorText(*run.doctor, run.outcomes, options.verbose, colour));
    }
    TellMissingExports(errors, run.outcomes);
    return exitCode;
}

}  // namespace diag
