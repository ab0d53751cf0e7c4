// One run as the renderers draw it: each inquiry's record with its area's
// typed findings, the machine's facts, the doctor's judgement, and how the
// run ended.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "DriverFindings.h"
#include "EnvironmentFindings.h"
#include "InquiryRecord.h"
#include "KeysFindings.h"
#include "MachineFacts.h"
#include "ServerFindings.h"
#include "ServiceFindings.h"
#include "Verdicts.h"

namespace diag {

// What an inquiry decoded to; which of them also tells the inquiry's area.
using InquiryFindings = std::variant<DriverStatus, ServiceStatus, EnvironmentValue, ServerAnswer, KeysReading>;

struct InquiryOutcome : InquiryRecord {
    InquiryFindings findings;
};

template <class F>
InquiryOutcome OutcomeOf(Inquired<F> inquired) {
    return {std::move(inquired.record), std::move(inquired.findings)};
}

// The area an inquiry's findings belong to.
Area AreaOf(const InquiryFindings& findings);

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
