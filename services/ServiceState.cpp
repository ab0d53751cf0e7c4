#include "ServiceState.h"

#include "ReportChannel.h"

namespace {

// Indexed by the state, SERVICE_STOPPED (1) to SERVICE_PAUSED (7).
constexpr const char* kStateLines[] = {
    nullptr,
    "\nSERVICE STATUS : The service is not running.\n",
    "\nSERVICE STATUS : The service is starting.\n",
    "\nSERVICE STATUS : The service is stopping..\n",
    "\nSERVICE STATUS : The service is running.\n",
    "\nSERVICE STATUS : The service continue is pending.\n",
    "\nSERVICE STATUS : The service pause is pending.\n",
    "\nSERVICE STATUS : The service is paused.\n",
};
constexpr char kUnknownStateLine[] = "\nSERVICE STATUS : Status Unknown\n";

}  // namespace

void ReportServiceState(DWORD state) {
    const bool known = state >= SERVICE_STOPPED && state <= SERVICE_PAUSED;
    ReportLine(known ? kStateLines[state] : kUnknownStateLine);
}
