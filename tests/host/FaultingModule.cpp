// A Tessary.dll whose exports fault (an access violation), to show how the
// host ends when what it calls crashes: GetEnvironmentVar on the host's own
// thread, GetNetworkServerDetails on the thread the host runs the server
// inquiry on. Every other export is missing, as in the partial module.
#include <windows.h>

#include <cstdio>

namespace {

// Says which process it faults in (the host's temporary files carry the
// id), on standard error, which the host does not capture.
int Fault() {
    std::fprintf(stderr, "faulting in process %lu\n", ::GetCurrentProcessId());
    std::fflush(stderr);
    volatile int* nowhere = nullptr;
    *nowhere = 1;  // an access violation, which nothing in the module handles
    return *nowhere;
}

}  // namespace

extern "C" __declspec(dllexport) int __cdecl GetEnvironmentVar(char*) { return Fault(); }
extern "C" __declspec(dllexport) int __cdecl GetNetworkServerDetails(char*, char*, int*, int*, int*) {
    return Fault();
}
