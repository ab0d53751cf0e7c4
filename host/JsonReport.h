// The JSON report: one document with the machine's facts, every inquiry, its
// result, decoded fields, the module's lines with tag and version, and its
// console output; for doctor, the role and the verdicts.
#pragma once

#include <string>
#include <vector>

#include "Inquiry.h"
#include "Output.h"
#include "Report.h"

namespace diag {

Json InquiryJson(const InquiryOutcome& outcome);
// The layout's version, for tools that collect the documents: raised when a
// field changes its meaning or goes.
constexpr int kJsonSchemaVersion = 1;

Json VerdictJson(const AreaVerdict& verdict);
// The report's notes say why a run stopped before its inquiries (bad usage,
// a log or a module that cannot be opened); an empty module path is written
// as null, and so is an empty command (the command line did not parse).
Json ReportJson(const Report& report);
// Writes the document; its texts are UTF-8 already (a stray invalid byte
// becomes U+FFFD rather than ending the run).
void WriteJson(Output& out, const Json& document);

}  // namespace diag
