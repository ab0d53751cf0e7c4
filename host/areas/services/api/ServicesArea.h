// The key-server services area as the run and the doctor use it: the
// inquiry, its decoding, the gathering into each service's findings, and
// the rules.
#pragma once

#include <string>

#include "AnsiText.h"
#include "InquiryRecord.h"
#include "RuleEngine.h"
#include "ServiceFindings.h"
#include "Session.h"

namespace diag {

// `text` as the module takes it: its first two characters select the service.
Inquired<ServiceStatus> InquireService(Session& session, const AnsiText& text);
// The decoding, apart from the call so that it can be tested on its own.
ServiceStatus DecodeService(InquiryRecord& record, const AnsiText& text);

// Adds one service inquiry to the findings of the service its text selects.
void GatherService(ServiceFindings& keysServer, ServiceFindings& protectionServer, const InquiryRecord& record,
                   const ServiceStatus& status);

const AreaRules<ServicePair>& ServiceRules();

}  // namespace diag
