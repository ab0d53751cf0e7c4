// One run as the renderers draw it: each inquiry's outcome with what its
// area decoded, the machine's facts, the doctor's judgement, and how the
// run ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AreaSpec.h"
#include "MachineFacts.h"
#include "Verdicts.h"

namespace diag {

struct RunResult {
    std::string modulePath;
    std::string command;  // the inquiry as named on the command line
    std::vector<InquiryOutcome> outcomes;
    MachineFacts machine;
    std::optional<Judgement> doctor;  // doctor only
    std::vector<std::string> notes;   // why the run stopped before its inquiries
    int exitCode = 0;
    long long durationMs = 0;  // the inquiries and the judgement
};

}  // namespace diag
