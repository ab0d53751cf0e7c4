// A stand-in key-server service for the service status suite. A test
// registers it under a key-server name and starts it with two arguments:
//
//   <state> <quit event>
//
// The service starts running; the user control kShowState (128) makes it
// report <state>, any number, so that pending states and states Windows does
// not define can be seen too. It keeps that state until the test sets the
// named event or sends the stop control; then it reports stopped and ends. A
// test that dies leaves it behind for a minute at most.
//
// Going through running first is needed: Wine's manager fails the start of a
// service whose first state is neither start pending nor running.
#include <windows.h>

#include <cstdlib>

namespace {

constexpr DWORD kShowState = 128;
constexpr DWORD kLongestLife = 60 * 1000;

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE quitEvent = nullptr;
DWORD shownState = SERVICE_RUNNING;

bool IsPending(DWORD state) {
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_CONTINUE_PENDING ||
           state == SERVICE_PAUSE_PENDING;
}

BOOL ReportState(DWORD state) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWaitHint = IsPending(state) ? kLongestLife : 0;
    return ::SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case kShowState:
            return ReportState(shownState) ? NO_ERROR : ::GetLastError();
        case SERVICE_CONTROL_STOP:
            ::SetEvent(quitEvent);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD argc, char** argv) {
    if (argc > 1) shownState = std::strtoul(argv[1], nullptr, 10);
    quitEvent = argc > 2 ? ::OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, argv[2]) : nullptr;
    if (quitEvent == nullptr) quitEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    statusHandle = ::RegisterServiceCtrlHandlerExA(argv[0], &Control, nullptr);
    if (statusHandle == nullptr) return;
    if (ReportState(SERVICE_RUNNING)) ::WaitForSingleObject(quitEvent, kLongestLife);
    ReportState(SERVICE_STOPPED);
}

}  // namespace

int main() {
    // The name is ignored for a service of its own process: any name serves.
    char name[] = "";
    const SERVICE_TABLE_ENTRYA table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
    return ::StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
