/*
 * Runs the doctor's plan from start to end on the calling thread and packs the outcomes, verdicts,
 * log and timing into one DoctorRun. The log is settled first, and a problem there returns before
 * any inquiry starts. RunInquiries then calls back two small functors that share the caller's
 * DoctorSteps: one reports progress, the other asks whether to stop. Judging comes last, and only
 * for a run that was not stopped.
 */
#include "DoctorRun.h"

#include <algorithm>
#include <chrono>

#include "Doctor.h"
#include "ModuleConsole.h"
#include "OutputFiles.h"
#include "Plan.h"
#include "Run.h"
#include "RunLog.h"
#include "Session.h"
#include "tessary.h"

namespace diag {
namespace {

struct StepText {
    Step step;
    const char* name;
};
// Several steps share one name, so progress can show the same word for consecutive steps. A step
// without a row here gets an empty name from StepName.
constexpr StepText kStepNames[] = {
    {Step::Drivers, "drivers"},       {Step::Parallel, "drivers"},    {Step::Usb, "drivers"},
    {Step::ProtectionService, "services"}, {Step::KeysService, "services"}, {Step::Service, "services"},
    {Step::Environment, TESSARY_HOST_VARIABLE},  {Step::Server, "key server"},   {Step::Keys, "stored keys"},
};

// Tells the next step as each ends.
class StepTeller {
public:
    StepTeller(DoctorSteps& steps, std::size_t count) : steps_(steps), count_(count) {}
    // RunDoctor reports step 0 itself, so the count goes up before the call: three steps give 1, 2
    // and 3 of 3, the last meaning all done.
    void operator()(const InquiryOutcome&) { steps_.step(++done_, count_); }

private:
    DoctorSteps& steps_;
    std::size_t count_;
    std::size_t done_ = 0;
};

class StopAsker {
public:
    explicit StopAsker(DoctorSteps& steps) : steps_(steps) {}
    bool operator()() const { return steps_.stopped(); }

private:
    DoctorSteps& steps_;
};

}  // namespace

const char* StepName(Step step) {
    for (const StepText& text : kStepNames) {
        if (text.step == step) return text.name;
    }
    return "";
}

DoctorRun RunDoctor(const TessaryLibrary& library, const Options& options, DoctorSteps& steps) {
    const auto started = std::chrono::steady_clock::now();
    DoctorRun done;
    done.run.command = "doctor";
    done.run.modulePath = library.path();
    RunLog log;
    done.problem = options.logFile.empty() ? std::string() : UseLogFile(options.logFile);
    if (done.problem.empty()) done.problem = log.open(options.logFile);
    if (!done.problem.empty()) return done;
    {
        // The block destroys the session and its console before the log is taken below. The
        // console and observer are declared first so that they outlive the session.
        ModuleConsole console;
        InquiryObserver quiet;
        Session session(library, console, quiet, true);
        steps.step(0, options.steps.size());
        done.run.outcomes =
            RunInquiries(session, options, StepTeller(steps, options.steps.size()), StopAsker(steps));
    }
    // A stop shows only as missing outcomes: one asked for before the third of five steps leaves 2
    // < 5. A request made during the last step comes too late to count.
    done.stopped = done.run.outcomes.size() < options.steps.size();
    done.finished = std::all_of(done.run.outcomes.begin(), done.run.outcomes.end(),
                                [](const InquiryOutcome& outcome) { return outcome.finished; });
    done.run.machine = ReadMachineFacts(library.path(), LineVersion(done.run.outcomes));
    done.run.exitCode = ExitCodeFor(done.run.outcomes);
    if (!done.stopped) {
        done.run.doctor = JudgeRun(options, done.run.outcomes);
        // A failed area changes the exit code only from kExitRan, so a missing export keeps its
        // own code.
        if (done.run.exitCode == kExitRan && AnyFailed(done.run.doctor->verdicts)) done.run.exitCode = kExitAreaFailed;
    }
    done.log = log.taken();
    done.duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The cast drops the fraction: 1.2345 seconds become 1234 ms.
    done.run.durationMs = static_cast<long long>(done.duration * 1000);
    done.endedAt = UnixTimeNow();
    return done;
}

}  // namespace diag
