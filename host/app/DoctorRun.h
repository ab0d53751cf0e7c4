// The doctor's run as the window drives it: the same plan, rules and run
// model as `tessary-diag doctor`, on the calling thread (the window's
// worker, never its UI thread), told step by step and stoppable between
// steps; vestrial.dll's log of the run kept for the support bundle.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ModuleLibrary.h"
#include "RunResult.h"
#include "Verdicts.h"

namespace diag {

// What the run tells as it goes, and asks.
class DoctorSteps {
public:
    virtual ~DoctorSteps() = default;
    // Step `index` of `count` begins (`index` == `count`: all done).
    virtual void step(std::size_t index, std::size_t count) = 0;
    // Asked before each step: true ends the run there.
    virtual bool stopped() = 0;
};

struct DoctorRun {
    RunResult run;        // judged unless stopped
    std::string log;      // vestrial.dll's log of the run
    bool stopped = false;
    bool finished = true;  // false: an inquiry is still running in the module (past its deadline)
    std::string problem;  // why it did not run; empty: it ran
    double endedAt = 0;   // seconds since 1970-01-01 UTC
    double duration = 0;  // seconds
};

DoctorRun RunDoctor(const TessaryLibrary& library, const Options& options, DoctorSteps& steps);

// The step's name as the window's progress shows it: drivers, services,
// KHX_HOST, key server, stored keys.
const char* StepName(Step step);

}  // namespace diag
