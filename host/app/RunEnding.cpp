#include "RunEnding.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <utility>

#include "Areas.h"
#include "JsonDocument.h"
#include "MachineFacts.h"
#include "Redaction.h"
#include "Run.h"
#include "RunFiles.h"
#include "TextRender.h"

namespace diag {

// Why the run ended before its end, and what the areas it did not finish
// say of it.
struct RunEnding::Cause {
    int exitCode;
    std::string note;    // for standard error and the document's notes
    const char* rule;    // the verdict of an area not finished
    std::string reason;
    const char* fix;
};

namespace {

std::atomic<RunEnding*> current{nullptr};
std::atomic<bool> crashing{false};
Output* crashErrors = nullptr;

// Is `step` one of the inquiries of `area`?
bool StepOf(Step step, Area area) {
    for (const AreaSpec* entry : Areas()) {
        if (entry->area != area) continue;
        for (const InquiryStep& inquiry : entry->steps) {
            if (inquiry.step == step) return true;
        }
    }
    return false;
}

// Whether `area` has a step of the plan from `next` on: one the run did not
// finish.
bool Unfinished(const Options& options, std::size_t next, Area area) {
    for (std::size_t i = next; i < options.steps.size(); ++i) {
        if (StepOf(options.steps[i], area)) return true;
    }
    return false;
}

// Each area the run did not finish says so, in place of a verdict judged
// from half its findings.
void TellUnfinished(Judgement& judgement, const Options& options, std::size_t next, const char* rule,
                    const std::string& reason, const char* fix) {
    for (AreaVerdict& verdict : judgement.verdicts) {
        if (!Unfinished(options, next, verdict.area)) continue;
        AreaVerdict told;
        told.area = verdict.area;
        told.verdict = Verdict::Warning;
        told.rule = rule;
        told.reason = reason;
        told.fix = fix;
        told.problems = {Problem{rule, Verdict::Warning, reason, fix}};
        verdict = std::move(told);
    }
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    RunEnding* ending = current.load();
    if (ending == nullptr) return FALSE;
    ending->interrupt();
    return TRUE;  // the run comes to its own end: it no longer takes the interruption
}

[[noreturn]] void EndCrashed(const std::string& what) {
    // A crash while ending for a crash: nothing more can be trusted.
    if (!crashing.exchange(true)) {
        RunEnding* ending = current.load();
        if (ending != nullptr) ending->crash(what);
        if (crashErrors != nullptr) crashErrors->write("tessary-diag: the run crashed: " + what + "\n");
    }
    ::TerminateProcess(::GetCurrentProcess(), kExitCrashed);
    ::ExitProcess(kExitCrashed);  // never reached
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    char what[128];
    (void)std::snprintf(what, sizeof what, "exception 0x%08lX at 0x%p", exception->ExceptionRecord->ExceptionCode,
                        exception->ExceptionRecord->ExceptionAddress);
    EndCrashed(what);
}

[[noreturn]] void OnTerminate() { EndCrashed("a C++ exception nothing caught"); }

}  // namespace

void InstallCrashHandlers(Output& errors) {
    crashErrors = &errors;
    ::SetUnhandledExceptionFilter(&OnUnhandledException);
    std::set_terminate(&OnTerminate);
    // No dialog of the system's for a crash: the handler above says it.
    ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
}

RunEnding::RunEnding(const Options& options, Output& out, Output& errors, std::vector<std::wstring> folders)
    : options_(options), out_(out), errors_(errors), folders_(std::move(folders)) {
    current.store(this);
    ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

RunEnding::~RunEnding() {
    ::SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
    current.store(nullptr);
}

void RunEnding::loaded(const std::string& modulePath) {
    const std::lock_guard<std::mutex> lock(mutex_);
    modulePath_ = modulePath;
}

void RunEnding::noted(const std::string& note) {
    const std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(note);
}

void RunEnding::finished(const InquiryOutcome& outcome) {
    const std::lock_guard<std::mutex> lock(mutex_);
    outcomes_.push_back(outcome);
}

bool RunEnding::comeToEnd() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ending_) return false;
    ending_ = true;
    return true;
}

void RunEnding::shown() { shown_ = true; }

std::vector<InquiryOutcome> RunEnding::found() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return outcomes_;
}

void RunEnding::interrupt() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ending_) return;
        ending_ = true;
    }
    endAbruptly({kExitInterrupted, "the run was interrupted (Ctrl-C or Ctrl-Break); what it had not finished says so",
                 "run-interrupted", "the run was interrupted before this area was checked to its end",
                 "run tessary-diag doctor again and let it finish"},
                found());
}

void RunEnding::crash(const std::string& what) {
    // The thread that crashed may hold the lock: what was found is then not
    // taken.
    std::vector<InquiryOutcome> outcomes;
    if (mutex_.try_lock()) {
        outcomes = outcomes_;
        mutex_.unlock();
    }
    endAbruptly({kExitCrashed, "the run crashed: " + what, "host-crashed",
                 "the run crashed (" + what + ") before this area was checked to its end",
                 "run tessary-diag doctor again; if it crashes again, send this report to the key software's support"},
                std::move(outcomes));
}

void RunEnding::endAbruptly(const Cause& cause, std::vector<InquiryOutcome> outcomes) {
    RunResult run;
    run.command = options_.command;
    run.modulePath = modulePath_;
    const std::size_t next = outcomes.size();
    run.outcomes = std::move(outcomes);
    run.machine = ReadMachineFacts(run.modulePath, LineVersion(run.outcomes));
    run.notes = notes_;  // set before any inquiry, read after: no lock needed
    run.notes.push_back(cause.note);
    run.exitCode = cause.exitCode;
    if (options_.doctor && !run.outcomes.empty()) {
        run.doctor = JudgeRun(options_, run.outcomes);
        TellUnfinished(*run.doctor, options_, next, cause.rule, cause.reason, cause.fix);
    }
    run.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    // The earlier files stay: only this run's temporary ones go.
    for (const std::wstring& folder : folders_) {
        if (!folder.empty()) rig::RemoveThisRunsFiles(folder);
    }
    const Redaction redaction(run);
    if (options_.redact) redaction(run, options_.ignored);
    errors_.write("tessary-diag: " + (options_.redact ? redaction.prose(cause.note) : cause.note) + "\n");
    // A crash after the run's own report adds no second one.
    if (!shown_ && options_.json) {
        out_.write(JsonDocument(run));
    } else if (!shown_ && run.doctor) {
        out_.write(DoctorText(*run.doctor, run.outcomes, options_.verbose, false));
    }
    // As at a deadline: a call still running in the module is not waited for.
    if (cause.exitCode == kExitCrashed) ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(cause.exitCode));
    ::ExitProcess(static_cast<UINT>(cause.exitCode));
}

}  // namespace diag
