// The key drivers area as the run and the doctor use it: the inquiry, the
// gathering of the three inquiries into the area's findings, and the rules.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "DriverFindings.h"
#include "InquiryRecord.h"
#include "RuleEngine.h"
#include "Session.h"

namespace diag {

Inquired<DriverStatus> InquireDrivers(Session& session, DriverExport which);

// Where the module's 64-bit test and this Windows disagree: the note for the
// driver summaries, or empty.
std::string MachineKindNote(const std::string& processorIdentifier, bool windowsIs64Bit);

// The area's findings from the driver inquiries of the run, in their order.
using DriverInquiries = std::vector<std::pair<const InquiryRecord*, const DriverStatus*>>;
DriverFindings GatherDrivers(const DriverInquiries& inquiries);

const AreaRules<DriverFindings>& DriverRules();

}  // namespace diag
