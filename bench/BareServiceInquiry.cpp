/*
 * Asks the service control manager for the state of one service and reports the outcome as lines
 * of text. Control runs straight down through manager handle, service handle and status query,
 * returning early at the first that fails. The return value is the SERVICE_ state number on
 * success and a fixed code on failure.
 */
#include <windows.h>

#include "BareInquiries.h"
#include "Owners.h"
#include "ReportEntries.h"
#include "tessary.h"

namespace bench {
namespace {

// Prefix and text are adjacent literals joined at compile time, so the returned pointer stays
// valid for the whole run.
const char* StateLine(DWORD state) {
    switch (state) {
        case SERVICE_STOPPED: return TESSARY_LINE_SERVICE_STATE_PREFIX "The service is not running.\n";
        case SERVICE_START_PENDING: return TESSARY_LINE_SERVICE_STATE_PREFIX "The service is starting.\n";
        case SERVICE_STOP_PENDING: return TESSARY_LINE_SERVICE_STATE_PREFIX "The service is stopping..\n";
        case SERVICE_RUNNING: return TESSARY_LINE_SERVICE_STATE_PREFIX "The service is running.\n";
        case SERVICE_CONTINUE_PENDING: return TESSARY_LINE_SERVICE_STATE_PREFIX "The service continue is pending.\n";
        case SERVICE_PAUSE_PENDING: return TESSARY_LINE_SERVICE_STATE_PREFIX "The service pause is pending.\n";
        case SERVICE_PAUSED: return TESSARY_LINE_SERVICE_STATE_PREFIX "The service is paused.\n";
        default: return TESSARY_LINE_SERVICE_STATE_UNKNOWN;
    }
}

}  // namespace

int BareServiceInquiry() {
    rig::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) {
        ReportSystemText(::GetLastError());
        return 1;  // the manager not opened: the number of the stopped state, as the module answers
    }
    rig::UniqueServiceHandle service(::OpenServiceA(manager.get(), TESSARY_PROTECTION_SERVICE, SERVICE_QUERY_STATUS));
    if (!service) {
        // Taken before the label is reported, because the calls behind a report may change the
        // thread's last error.
        const DWORD code = ::GetLastError();
        ReportAndFlush(TESSARY_PROTECTION_SERVICE_LABEL);
        ReportSystemText(code);
        return TESSARY_SERVICE_FAILED;
    }
    ReportAndFlush("SERVICE PRESENT : Quorvane Protection Server");
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(service.get(), &status)) {
        // Saved first for the same reason as the open's code above.
        const DWORD code = ::GetLastError();
        ReportAndFlush("SERVICE PRESENT : Quorvane Protection Installer :");
        ReportSystemText(code);
        return TESSARY_SERVICE_FAILED;
    }
    ReportAndFlush(StateLine(status.dwCurrentState));
    return static_cast<int>(status.dwCurrentState);
}

}  // namespace bench
