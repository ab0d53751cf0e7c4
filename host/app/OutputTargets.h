// The files a run writes besides its output (--html, --prom, --log,
// --bundle), judged together before any of them is touched.
#pragma once

#include <string>

#include "CommandLine.h"

namespace diag {

// None may be a key document the run reads or stores, nor the same file as
// another output, by whatever name or link either is reached: why the run
// is refused (naming the later option), or empty.
std::string RefusedOutputs(const Options& options);

}  // namespace diag
