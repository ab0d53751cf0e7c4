// An inquiry as plain text, for the live text and the HTML page alike: its
// heading, its result, the decoded summary of each findings type, the
// module's console output; and the verdicts' markers.
#pragma once

#include <string>

#include "RunResult.h"

namespace diag {

// The inquiry's heading without "== ": drivers all: GetDriverStatus().
std::string HeadingText(const InquiryRecord& record);
// "GetDriverStatus returned 51 (0x33)", or "not run: why".
std::string ResultText(const InquiryOutcome& outcome);
// How long the inquiry took: "took 12 ms" (empty when it did not run).
std::string DurationText(const InquiryRecord& record);
// The decoded summary, each line indented by three blanks.
std::string SummaryText(const InquiryOutcome& outcome);
// The module's own standard output, each line marked "(stdout) ".
std::string ConsoleLines(const std::string& console);

// A verdict's marker in UTF-8 ([✓] ok, [!] warning, [✗] failure, [-] not
// applicable), with the terminal's colour around it when `colour`.
std::string VerdictMarker(Verdict verdict, bool colour = false);

}  // namespace diag
