// The JSON document: the machine's facts, every inquiry, its result, its
// decoded findings, the module's lines with tag and version, and its
// console output; for doctor, the role and the verdicts. Its layout is
// docs/tessary-diag.schema.json.
#pragma once

#include <string>

#include "RunResult.h"

namespace diag {

// The layout's version, for tools that collect the documents: raised when a
// field changes its meaning or goes.
constexpr int kJsonSchemaVersion = 1;

// The run's notes say why it stopped before its inquiries (bad usage, a log
// or a module that cannot be opened); an empty module path is written as
// null, and so is an empty command (the command line did not parse). The
// texts are UTF-8 already (a stray invalid byte becomes U+FFFD rather than
// ending the run); the document ends with a line feed.
std::string JsonDocument(const RunResult& run);

}  // namespace diag
