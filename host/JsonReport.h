// The JSON report: one document with every inquiry, its result, decoded
// fields, the module's lines with tag and version, and its console output.
#pragma once

#include <string>
#include <vector>

#include "Inquiry.h"
#include "Output.h"

namespace diag {

Json InquiryJson(const InquiryOutcome& outcome);
Json ReportJson(const std::string& modulePath, const std::vector<InquiryOutcome>& outcomes, int exitCode);
// Writes the document; its texts are UTF-8 already (a stray invalid byte
// becomes U+FFFD rather than ending the run).
void WriteJson(Output& out, const Json& document);

}  // namespace diag
