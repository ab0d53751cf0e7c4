// The key drivers area: its AreaSpec, the machine-kind note its decoding gives,
// and the rules its findings over the three driver inquiries are judged by.
#pragma once

#include <string>

#include "AreaSpec.h"
#include "DriverFindings.h"

namespace diag {

const AreaSpec& DriversArea();

// Where the module's 64-bit test and this Windows disagree: the note for the
// driver summaries, or empty.
std::string MachineKindNote(const std::string& processorIdentifier, bool windowsIs64Bit);

const AreaRules<DriverFindings>& DriverRules();

}  // namespace diag
