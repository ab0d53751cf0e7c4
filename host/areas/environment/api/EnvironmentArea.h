// The KHX_HOST area as the run and the doctor use it: the inquiry, the
// gathering into the area's findings, and the rules.
#pragma once

#include "EnvironmentFindings.h"
#include "InquiryRecord.h"
#include "RuleEngine.h"
#include "Session.h"

namespace diag {

Inquired<EnvironmentValue> InquireEnvironment(Session& session);

EnvironmentFindings GatherEnvironment(const InquiryRecord& record, const EnvironmentValue& value);

const AreaRules<EnvironmentFindings>& EnvironmentRules();

}  // namespace diag
