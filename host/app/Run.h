// One run of tessary-diag from its parsed command line: the preflight (the
// metrics file, the HTML file, the log, the module), the inquiries, the
// doctor's judgement, the rendering; the exit code it ends with.
#pragma once

#include "CommandLine.h"
#include "Output.h"

namespace diag {

int Run(const ParsedCommandLine& parsed, Output& out, Output& errors);

}  // namespace diag
