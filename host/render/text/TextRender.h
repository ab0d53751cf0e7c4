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

// The doctor's pieces, as its text and the window show them: an area's
// header line with its reason, fix, further problems and details; the role
// line ("role client (inferred: ...)"); the summary line ("5 ok, 0 warning,
// 0 failure, 0 not applicable: no area failed").
std::string DoctorAreaText(const AreaVerdict& judged, const std::vector<InquiryOutcome>& outcomes, bool verbose,
                           bool colour);
// The reason as the header line gives it (marked when accepted), and what
// to do, one fix a line, the headline's first.
std::string DoctorAreaReason(const AreaVerdict& judged);
std::string DoctorFixes(const AreaVerdict& judged);
std::string DoctorRoleText(const RoleChoice& role);
std::string DoctorSummary(const std::vector<AreaVerdict>& verdicts);

std::string DoctorText(const Judgement& judgement, const std::vector<InquiryOutcome>& outcomes, bool verbose,
                       bool colour);

}  // namespace diag
