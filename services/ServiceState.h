// The state line of a key-server service.
#pragma once

#include <windows.h>

namespace tessary {

// Reports the line for `state`, a service's current state as the service
// control manager gives it; a number Windows does not define takes the
// "Status Unknown" line.
void ReportServiceState(DWORD state);

}  // namespace tessary
