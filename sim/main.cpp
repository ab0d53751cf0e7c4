// keyserver-sim: a key-server simulator for tessary-diag and the tests. Run
// from a console it stops on Ctrl-C; installed as a service (with --service
// on its command line) it stops on the stop control.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Owners.h"
#include "SimOptions.h"
#include "Simulator.h"
#include "WideText.h"

namespace {

// Set by Ctrl-C or the service stop control; the server waits on it.
rig::UniqueKernelHandle stopEvent;
sim::SimOptions serviceOptions;
SERVICE_STATUS_HANDLE serviceStatus = nullptr;

BOOL WINAPI OnConsoleControl(DWORD control) {
    if (control == CTRL_C_EVENT || control == CTRL_BREAK_EVENT || control == CTRL_CLOSE_EVENT) {
        ::SetEvent(stopEvent.get());
        return TRUE;
    }
    return FALSE;
}

void ReportServiceState(DWORD state, DWORD exitCode = NO_ERROR) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 5000 : 0;
    ::SetServiceStatus(serviceStatus, &status);
}

DWORD WINAPI OnServiceControl(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            ReportServiceState(SERVICE_STOP_PENDING);
            ::SetEvent(stopEvent.get());
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void OnServiceReady(bool serving) {
    if (serving) ReportServiceState(SERVICE_RUNNING);
}

void WINAPI ServiceMain(DWORD, char** argv) {
    serviceStatus = ::RegisterServiceCtrlHandlerExA(argv[0], &OnServiceControl, nullptr);
    if (serviceStatus == nullptr) return;
    ReportServiceState(SERVICE_START_PENDING);
    const int code = sim::RunSimulator(serviceOptions, stopEvent.get(), &OnServiceReady);
    ReportServiceState(SERVICE_STOPPED, code == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR);
}

int RunAsService(const sim::SimOptions& options) {
    serviceOptions = options;
    char name[] = "";  // a service of its own process: any name serves
    const SERVICE_TABLE_ENTRYA table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
    if (::StartServiceCtrlDispatcherA(table)) return 0;
    std::fprintf(stderr, "keyserver-sim: --service is for the service control manager's start (error %lu)\n",
                 ::GetLastError());
    return 1;
}

}  // namespace

// The command line in wide characters, so that file names outside the ANSI
// code page arrive whole (as UTF-8 inside).
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(rig::Utf8FromWide(argv[i]));
    const sim::ParsedSimOptions parsed = sim::ParseSimOptions(arguments);
    if (!parsed.run) return parsed.exitCode;
    stopEvent.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent) return 1;
    if (parsed.options.service) return RunAsService(parsed.options);
    ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    return sim::RunSimulator(parsed.options, stopEvent.get(), nullptr);
}
