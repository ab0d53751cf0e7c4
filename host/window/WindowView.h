// What the window shows of a run, drawn from the run model as the other
// renderers draw it, in their own texts: one row per area (its verdict, its
// title, its reason), each area's details and what to do, the role line and
// the doctor's summary line.
#pragma once

#include <string>
#include <vector>

#include "RunResult.h"
#include "Verdicts.h"

namespace diag {

struct AreaRow {
    Verdict verdict = Verdict::NotApplicable;
    std::string title;
    std::string reason;
    std::string details;  // the area as the doctor's text gives it
    std::string fixes;    // what to do, one a line; empty: nothing
};

struct WindowView {
    std::vector<AreaRow> rows;
    std::string role;     // "role client (inferred: ...)"
    std::string summary;  // "5 ok, 0 warning, 0 failure, 0 not applicable: no area failed"
};

// A judged run's view (a run without a judgement has no rows).
WindowView ViewOf(const RunResult& run);

// The doctor's text of the run, as the clipboard takes it (no colour).
std::string CopiedText(const RunResult& run);

}  // namespace diag
