// The JSON report: one document with the machine's facts, every inquiry, its
// result, decoded fields, the module's lines with tag and version, and its
// console output; for doctor, the role and the verdicts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Inquiry.h"
#include "Report.h"

namespace diag {

Json InquiryJson(const InquiryOutcome& outcome);
// The layout's version, for tools that collect the documents: raised when a
// field changes its meaning or goes.
constexpr int kJsonSchemaVersion = 1;

Json VerdictJson(const AreaVerdict& verdict);
Json ReportJson(const Report& report);
// Writes the document, texts converted from the ANSI code page to UTF-8.
void WriteJson(std::FILE* out, const Json& document);

}  // namespace diag
