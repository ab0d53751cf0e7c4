// The JSON report: one document with every inquiry, its result, decoded
// fields, the module's lines with tag and version, and its console output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Inquiry.h"

namespace diag {

Json InquiryJson(const InquiryOutcome& outcome);
Json ReportJson(const std::string& modulePath, const std::vector<InquiryOutcome>& outcomes, int exitCode);
// Writes the document, texts converted from the ANSI code page to UTF-8.
void WriteJson(std::FILE* out, const Json& document);

}  // namespace diag
