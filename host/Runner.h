// Runs the inquiries the command line asked for, in order, with what one
// inquiry tells the next (the server KHX_HOST names, the document the server
// inquiry stored).
#pragma once

#include <vector>

#include "CommandLine.h"
#include "Inquiry.h"
#include "Session.h"

namespace diag {

std::vector<InquiryOutcome> RunInquiries(Session& session, const Options& options);

// 0, or kExitExportMissing when an inquiry lacked its export.
int ExitCodeFor(const std::vector<InquiryOutcome>& outcomes);

}  // namespace diag
