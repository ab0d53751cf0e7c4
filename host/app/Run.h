// One run of tessary-diag from its parsed command line: the preflight (the
// metrics file, the HTML file, the log, the module), the inquiries, the
// doctor's judgement, the rendering; the exit code it ends with.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Output.h"
#include "RunResult.h"

namespace diag {

int Run(const ParsedCommandLine& parsed, Output& out, Output& errors);

// The doctor's judgement of the inquiries' outcomes, by the role and the
// accepted rules the options give.
Judgement JudgeRun(const Options& options, const std::vector<InquiryOutcome>& outcomes);
// The version the module's first line carried.
std::string LineVersion(const std::vector<InquiryOutcome>& outcomes);

}  // namespace diag
