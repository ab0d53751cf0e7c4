// doctor --prom FILE: the run in the Prometheus text exposition format, for
// a textfile collector (windows_exporter's reads *.prom files from a folder
// and publishes them with the machine's other metrics): each area's state
// set, the rules that hold, the run itself, and each stored key's licences.
#pragma once

#include <string>

#include "RunResult.h"

namespace diag {

// When the run ended and how long it took; the result does not hold them.
struct RunClock {
    double endedAt = 0;   // seconds since 1970-01-01 UTC
    double duration = 0;  // seconds
};

// UTF-8, LF line ends and a final newline; every series once (the first of
// two keys with the same serial and type code stands for both).
std::string PromText(const RunResult& run, const RunClock& clock);

}  // namespace diag
