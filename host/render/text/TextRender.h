// The text output. As the inquiries run: each inquiry's heading, the
// module's lines as they come (tag, a blank, the text exactly as sent), its
// console output, then the result and the decoded summary. For doctor: a
// header line per area with its marker, the reason and what to do, the
// details indented below; with -v the module's own lines too.
#pragma once

#include <string>
#include <vector>

#include "RunResult.h"

namespace diag {

std::string StartedText(const InquiryRecord& record);
std::string LineText(const ModuleLine& line);
std::string ConsoleText(const std::string& console);
std::string FinishedText(const InquiryOutcome& outcome);

std::string DoctorText(const Judgement& judgement, const std::vector<InquiryOutcome>& outcomes, bool verbose,
                       bool colour);

}  // namespace diag
