// The JSON report: one document with every inquiry, its result, decoded
// fields, the module's lines with tag and version, and its console output.
#pragma once

#include <string>
#include <vector>

#include "Inquiry.h"
#include "Output.h"

namespace diag {

Json InquiryJson(const InquiryOutcome& outcome);
// `notes` say why a run stopped before its inquiries (bad usage, a log or a
// module that cannot be opened); `modulePath` empty is written as null.
Json ReportJson(const std::string& modulePath, const std::vector<InquiryOutcome>& outcomes, int exitCode,
                const std::vector<std::string>& notes);
// Writes the document; its texts are UTF-8 already (a stray invalid byte
// becomes U+FFFD rather than ending the run).
void WriteJson(Output& out, const Json& document);

}  // namespace diag
