// The network key server area as the run and the doctor use it: the
// inquiry, the gathering into the area's findings, and the rules.
#pragma once

#include <string>

#include "AnsiText.h"
#include "InquiryRecord.h"
#include "RuleEngine.h"
#include "ServerFindings.h"
#include "Session.h"

namespace diag {

// `host` and `keyType` (ANSI) as given. The host waits for the export at
// most `deadlineSeconds`; past it, the record is not finished and the
// session abandoned (Session::abandon).
Inquired<ServerAnswer> InquireServer(Session& session, const AnsiText& host, const AnsiText& keyType,
                                     int deadlineSeconds);

// The server inquiry that did not run: nothing to ask.
Inquired<ServerAnswer> ServerNotAsked(Session& session, const std::string& why);

ServerFindings GatherServer(const InquiryRecord& record, const ServerAnswer& answer);

const AreaRules<ServerFindings>& ServerRules();

}  // namespace diag
