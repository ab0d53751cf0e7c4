// The doctor's text report: a header line per area with its marker ([✓] ok,
// [!] warning, [✗] failure, [-] not applicable), the reason and what to do,
// the details indented below; with -v the module's own lines too.
#pragma once

#include <string>
#include <vector>

#include "Doctor.h"
#include "Output.h"

namespace diag {

struct DoctorRun {
    RoleChoice role;
    std::vector<AreaVerdict> verdicts;
};

// Markers in UTF-8.
const char* VerdictMarker(Verdict verdict);

std::string DoctorText(const DoctorRun& run, const std::vector<InquiryOutcome>& outcomes, bool verbose, bool colour);
// Colour only on a console, and never when NO_COLOR is set (to anything but
// the empty text). Asked before the module's console capture takes standard
// output.
bool WantsColour(const Output& out);

}  // namespace diag
