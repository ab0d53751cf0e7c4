/*
 * Turns a service state number into one report line: the number is the index into a table of fixed
 * lines, and numbers outside the table take a single fallback line.
 */
#include "ServiceState.h"

#include "ReportChannel.h"
#include "tessary.h"

namespace tessary {

namespace {

// Indexed by the state, SERVICE_STOPPED (1) to SERVICE_PAUSED (7).
constexpr const char* kStateLines[] = {
    nullptr,
    TESSARY_LINE_SERVICE_STATE_PREFIX "The service is not running.\n",
    TESSARY_LINE_SERVICE_STATE_PREFIX "The service is starting.\n",
    TESSARY_LINE_SERVICE_STATE_PREFIX "The service is stopping..\n",
    TESSARY_LINE_SERVICE_STATE_PREFIX "The service is running.\n",
    TESSARY_LINE_SERVICE_STATE_PREFIX "The service continue is pending.\n",
    TESSARY_LINE_SERVICE_STATE_PREFIX "The service pause is pending.\n",
    TESSARY_LINE_SERVICE_STATE_PREFIX "The service is paused.\n",
};
constexpr char kUnknownStateLine[] = TESSARY_LINE_SERVICE_STATE_UNKNOWN;

}  // namespace

void ReportServiceState(DWORD state) {
    // Keeps the index within 1 to 7, so the null entry at 0 is never sent: 4 gives the running
    // line, 0 or 8 the fallback.
    const bool known = state >= SERVICE_STOPPED && state <= SERVICE_PAUSED;
    ReportLine(known ? kStateLines[state] : kUnknownStateLine);
}

}  // namespace tessary
