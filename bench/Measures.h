// The measurements of tessary-bench, one per command.
#pragma once

#include <string>

#include "Timing.h"

namespace bench {

// `before`, when not empty, names an earlier build of the module in the
// program's folder: the measurements below that take it time its export
// beside this build's, interleaved in the same process, as the variant
// "before".

// GetEnvironmentVar against getenv alone and against the whole bare
// sequence (getenv, the line, the report and its flush).
void MeasureEnvironment(const RunShape& shape, const std::string& before);

// GetDriverStatus and GetServiceStatus against the same system calls made
// bare; `state` names the machine state prepared by PrepareMachine.
void MeasureDrivers(const RunShape& shape, const std::string& state);
void MeasureServices(const RunShape& shape, const std::string& state);

// Installs ("installed") or removes ("absent") the driver files, registry
// keys and the key-server services in this Wine prefix.
int PrepareMachine(const std::string& state);

// GetNetworkServerDetails against the bare WinINet sequence, per inquiry,
// figures under the name `measure`.
void MeasureInquiry(const RunShape& shape, const std::string& host, const std::string& measure,
                    const std::string& before);

// One variant ("module", "bare", "bare-64k", "bare-nocache") of whole inquiries against a server whose
// document has the size `label`: time per inquiry, bytes stored, peak private bytes.
void MeasureStream(const RunShape& shape, const std::string& host, const std::string& variant,
                   const std::string& label);

// ParseFile and ProdSrvVer on `document` (copied to keyinfo.xml in the
// working directory): time per call, and reads and seeks per call.
void MeasureReaders(const RunShape& shape, const std::string& document, const std::string& label,
                    const std::string& before);

// That each bare sequence returns and reports what its export does; prints
// one line a check and "N passed, M failed". Returns the exit code.
int RunSelfCheck();

}  // namespace bench
