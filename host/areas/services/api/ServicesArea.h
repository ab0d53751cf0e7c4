// The key-server services area: its AreaSpec, the decoding of one service
// inquiry (apart from the call, so that it can be tested on its own), and
// the rules the two services' findings are judged by.
#pragma once

#include <string>

#include "AnsiText.h"
#include "AreaSpec.h"
#include "ServiceFindings.h"

namespace diag {

// The service texts that `all` and the words `protection` and `keys` stand
// for: one character that selects each service.
inline constexpr char kProtectionServiceText[] = "S";
inline constexpr char kKeysServiceText[] = "H";

const AreaSpec& ServicesArea();

// `text` as the module takes it: its first two characters select the
// service.
ServiceStatus DecodeService(InquiryRecord& record, const AnsiText& text);

const AreaRules<ServicePair>& ServiceRules();

}  // namespace diag
