// The measurements of tessary-bench, one per command.
#pragma once

#include <string>

#include "Timing.h"

namespace bench {

// GetNetworkServerDetails against the bare WinINet sequence, per inquiry,
// with the bare sequence's time per step.
void MeasureInquiry(const RunShape& shape, const std::string& host, const std::string& measure);

// Whole inquiries, the module's and the bare sequence's, on a document of
// the size `label`: time per inquiry, bytes stored, peak private bytes.
void MeasureStream(const RunShape& shape, const std::string& host, const std::string& label);

// ParseFile and ProdSrvVer on `document` (copied to keyinfo.xml here): time
// per call, and the opens, reads and seeks of one call (rig::ReadLog).
void MeasureReaders(const RunShape& shape, const std::string& document, const std::string& label);

// That the bare WinINet sequence makes the inquiry's calls, call by call;
// prints one line a check and "N passed, M failed". Returns the exit code.
int RunSelfCheck();

}  // namespace bench
