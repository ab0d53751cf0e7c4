// A GoogleTest program of the launcher check's own (launcher_check.py): its
// case ends as TESSARY_EXIT_PROBE says, so that every ending gtest-run must
// tell apart can be brought about on purpose. Never run as a suite.
// TESSARY_EXIT_PROBE_MARK names a file that tells a first run from a second.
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

// True on the run that finds no mark, which leaves one for the next.
bool FirstRun() {
    const char* mark = std::getenv("TESSARY_EXIT_PROBE_MARK");
    if (mark == nullptr) return true;
    const HANDLE file = ::CreateFileA(mark, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}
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
    const bool first = FirstRun();
    if (mode == "fail" || mode == "fail-then-crash-at-exit") ADD_FAILURE() << "the planted failure";
    if (mode == "crash-at-exit" || mode == "fail-then-crash-at-exit") std::atexit(&PageFaultAtExit);
    if (mode == "crash-at-exit-once" && first) std::atexit(&PageFaultAtExit);
    if (mode == "crash-at-exit-then-fail") {
        if (first) std::atexit(&PageFaultAtExit);
        else ADD_FAILURE() << "the planted failure of the second run";
    }
    if (mode == "skip-with-reason") GTEST_SKIP() << "no key server on this machine";
    if (mode == "skip-without-reason") GTEST_SKIP();
    if (mode == "status-5-at-exit") std::atexit(&EndWithStatusFiveAtExit);
    if (mode == "status-0-in-case") ::TerminateProcess(::GetCurrentProcess(), 0);
    if (mode == "crash-in-case") {
        const HANDLE thread = ::CreateThread(nullptr, 0, &PageFaultThread, nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
}

// Run only when the program runs other cases than it was asked for.
TEST(ExitProbe, Another) {}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A program that does not keep to the filter it was given.
    if (Mode() == "runs-another-case") GTEST_FLAG_SET(filter, "ExitProbe.Another");
    if (Mode() == "runs-every-case") GTEST_FLAG_SET(filter, "*");
    return RUN_ALL_TESTS();
}
