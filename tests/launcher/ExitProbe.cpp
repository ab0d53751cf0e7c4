// A GoogleTest program of the launcher check's own (launcher_check.py): its
// one case ends as TESSARY_EXIT_PROBE says, so that every ending gtest-run
// must tell apart can be brought about on purpose. Never run as a suite.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string Mode() {
    const char* mode = std::getenv("TESSARY_EXIT_PROBE");
    return mode != nullptr ? mode : "";
}

void PageFault() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

void __cdecl PageFaultAtExit() { PageFault(); }
void __cdecl EndWithStatusFiveAtExit() { ::TerminateProcess(::GetCurrentProcess(), 5); }

// GoogleTest catches a fault on the case's own thread; one on another
// thread ends the process there and then.
DWORD WINAPI PageFaultThread(void*) {
    PageFault();
    return 0;
}

}  // namespace

TEST(ExitProbe, EndsAsTold) {
    const std::string mode = Mode();
    if (mode == "fail" || mode == "fail-then-crash-at-exit") ADD_FAILURE() << "the planted failure";
    if (mode == "crash-at-exit" || mode == "fail-then-crash-at-exit") std::atexit(&PageFaultAtExit);
    if (mode == "status-5-at-exit") std::atexit(&EndWithStatusFiveAtExit);
    if (mode == "status-0-in-case") ::TerminateProcess(::GetCurrentProcess(), 0);
    if (mode == "crash-in-case") {
        const HANDLE thread = ::CreateThread(nullptr, 0, &PageFaultThread, nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
}
