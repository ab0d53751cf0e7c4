// Runs the inquiries the command line asked for, in order, each by the area
// of the list that answers its step, with what one inquiry tells the next
// (the server KHX_HOST names, the document the server inquiry stored);
// `finished` shows each as it ends.
#pragma once

#include <functional>
#include <vector>

#include "Areas.h"
#include "CommandLine.h"
#include "RunResult.h"
#include "Session.h"

namespace diag {

using Finished = std::function<void(const InquiryOutcome&)>;

using Stopped = std::function<bool()>;

// `stopped`, when given, is asked before each step: true ends the plan there.
// `areas`: the list of areas whose inquiries answer the steps.
std::vector<InquiryOutcome> RunInquiries(Session& session, const Options& options, const Finished& finished,
                                         const Stopped& stopped = {}, const AreaSpecs& areas = Areas());

// 0, or kExitExportMissing when an inquiry lacked its export.
int ExitCodeFor(const std::vector<InquiryOutcome>& outcomes);

}  // namespace diag
