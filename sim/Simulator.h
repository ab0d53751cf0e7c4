// One simulated key server: its answers, its request log, and a run until
// the stop event is set.
#pragma once

#include <windows.h>

#include <string>

#include "SimOptions.h"

namespace sim {

// Listens, then calls `ready` (true: serving) and serves until `stop` is
// set. Returns the exit code: 0 stopped cleanly, 1 could not serve.
int RunSimulator(const SimOptions& options, HANDLE stop, void (*ready)(bool serving));

}  // namespace sim
