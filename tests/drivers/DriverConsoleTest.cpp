// What the driver exports leave on the thread: the console line of a
// 64-bit machine (and where it falls among the report lines), and the
// thread's file-system redirection after the call.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ArchExpectations.h"
#include "DriverMachine.h"
#include "ScopedEnvironment.h"
#include "ScopedTempDir.h"
#include "TessaryModule.h"
#include "vestrial.h"

using namespace testing_support;
using testing_support::ScopedEnvironment;

namespace {

// Used both to count the lines written so far and to build the whole output expected at the end.
const char kConsoleLine[] = "64 bit machine\n";

// One export on one simulated machine. The three counts are running totals at successive moments,
// so they cannot fall from one to the next.
struct ConsoleCase {
    const char* name;
    const char* exportName;
    const char* identifier;
    int linesAtFirstReport;  // console lines when the first report line arrives
    int linesAtLastReport;   // ... when the last one (the device line) arrives
    int linesAfterReturn;
};

// googletest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const ConsoleCase& c, std::ostream* out) { *out << c.name; }

// The identifier given to the export decides between 64 and 32 bit here, not the machine the test
// runs on. In the 32-bit rows no console line is expected at any moment.
const ConsoleCase kConsoleCases[] = {
    {"Parallel64", "GetParallelDriverStatus", kIdentifier64, 1, 1, 1},
    {"Usb64", "GetUSBDriverStatus", kIdentifier64, 1, 1, 1},
    // The second line follows the device line, just before the revert.
    {"Combined64", "GetDriverStatus", kIdentifier64, 1, 1, 2},
    {"Parallel32", "GetParallelDriverStatus", kIdentifier32, 0, 0, 0},
    {"Usb32", "GetUSBDriverStatus", kIdentifier32, 0, 0, 0},
    {"Combined32", "GetDriverStatus", kIdentifier32, 0, 0, 0},
};

// Each record with the console lines written before it arrived.
struct ObservedRecord {
    int kind;
    std::string text;
    int consoleLines;
};

// Takes the module's report records for as long as it lives, and notes with each how far the
// console output had come. Its address is registered as the sink's context, so it must not be
// copied, and the capture it refers to must outlive it.
class ConsoleOrder {
public:
    explicit ConsoleOrder(const ConsoleCapture& console) : console_(console) {
        VestrialSetSink(&ConsoleOrder::Sink, this, VESTRIAL_SINK_ONLY);
    }
    ~ConsoleOrder() { VestrialSetSink(nullptr, nullptr, 0); }
    ConsoleOrder(const ConsoleOrder&) = delete;
    ConsoleOrder& operator=(const ConsoleOrder&) = delete;

    std::vector<ObservedRecord> records;

private:
    static int __cdecl Sink(void* context, const VestrialRecord* record) {
        auto* self = static_cast<ConsoleOrder*>(context);
        // Counts in the whole text captured so far, so the number is a total up to this record and
        // not the lines since the last one. The record's text is copied into a string, which stays
        // valid after the callback.
        self->records.push_back({record->kind, record->text, CountOf(self->console_.text(), kConsoleLine)});
        return 0;
    }
    const ConsoleCapture& console_;
};

class ConsoleLine : public testing::TestWithParam<ConsoleCase> {
protected:
    // The expected line order is for a machine without the parallel device, so a device that
    // cannot be ruled out fails the test here.
    void SetUp() override { ASSERT_TRUE(ScopedParallelDevice::EnsureAbsent()); }
    testing_support::TessaryModule module_;
    DriverFolders folders_;
};

}  // namespace

TEST_P(ConsoleLine, WrittenOncePerSwitchOffInItsPlace) {
    const ConsoleCase& c = GetParam();
    auto status = module_.require<TessaryGetDriverStatusFn>(c.exportName);
    ASSERT_NE(status, nullptr);
    ScopedEnvironment identifier("PROCESSOR_IDENTIFIER", std::string(c.identifier));
    std::string console;
    std::vector<ObservedRecord> records;
    {
        // The capture comes first because the sink reads it, and so it is also destroyed last. The
        // results are copied out and checked after the block, since googletest's own failure
        // messages go to standard output and would land in the capture.
        ConsoleCapture capture;
        ConsoleOrder order(capture);
        status();
        console = capture.text();
        records = order.records;
    }
    // The whole output is compared: Combined64 must give the line twice and nothing more, the
    // 32-bit rows an empty string.
    std::string expected;
    for (int i = 0; i < c.linesAfterReturn; ++i) expected += kConsoleLine;
    EXPECT_EQ(console, expected) << "nothing else goes to standard output";
    // Section, first report line and device line must be three different records for the checks
    // below to mean anything. The indexing also needs them.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front().kind, VESTRIAL_RECORD_SECTION);
    EXPECT_EQ(records.front().consoleLines, 0) << "the section starts before the machine test";
    EXPECT_EQ(records[1].consoleLines, c.linesAtFirstReport);
    EXPECT_EQ(records.back().consoleLines, c.linesAtLastReport);
    // Position 1, not 0: one character stands before the words in the line.
    EXPECT_EQ(records.back().text.find("PARALLEL PORT"), 1u) << "the device line is the last line";
}

// The case's name ends the test's name, as in
// Exports/ConsoleLine.WrittenOncePerSwitchOffInItsPlace/Usb64.
INSTANTIATE_TEST_SUITE_P(Exports, ConsoleLine, testing::ValuesIn(kConsoleCases),
                         [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

namespace {

// A marker file in each view tells which one the thread sees through
// <windows>\system32\drivers.
const char kMarker32[] = "tessary-view-32.txt";
const char kMarker64[] = "tessary-view-64.txt";

// For a 32-bit thread on 64-bit Windows this same path leads to SysWOW64 while redirection is on
// and to the real system32 while it is off.
std::string SeenThroughSystem32(const char* name) {
    char windows[MAX_PATH];
    ::GetSystemWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\system32\\drivers\\" + name;
}

bool ThreadSeesView(View view) {
    return testing_support::FileExists(SeenThroughSystem32(view == View::SixtyFourBit ? kMarker64 : kMarker32));
}

struct RedirectionCase {
    const char* name;
    const char* exportName;
    bool callerSwitchedOff;  // the caller had redirection off before the call
};

void PrintTo(const RedirectionCase& c, std::ostream* out) { *out << c.name; }

// Each export runs twice, once with redirection as the thread has it by default and once with it
// already off. The second shows whether the export's revert restores the caller's state rather
// than simply switching redirection on.
const RedirectionCase kRedirectionCases[] = {
    {"Parallel", "GetParallelDriverStatus", false}, {"Usb", "GetUSBDriverStatus", false},
    {"Combined", "GetDriverStatus", false},         {"ParallelCallerOff", "GetParallelDriverStatus", true},
    {"UsbCallerOff", "GetUSBDriverStatus", true},   {"CombinedCallerOff", "GetDriverStatus", true},
};

// The 64-bit identifier makes the exports take the path that switches redirection; with the 32-bit
// one there would be little to restore.
class ThreadRedirection : public testing::TestWithParam<RedirectionCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.write(View::ThirtyTwoBit, kMarker32, 1));
        ASSERT_TRUE(folders_.write(View::SixtyFourBit, kMarker64, 1));
    }
    testing_support::TessaryModule module_;
    DriverFolders folders_;
    ScopedEnvironment identifier_{"PROCESSOR_IDENTIFIER", std::string(kIdentifier64)};
};

}  // namespace

TEST_P(ThreadRedirection, IsAsTheCallerHadIt) {
    const RedirectionCase& c = GetParam();
    auto status = module_.require<TessaryGetDriverStatusFn>(c.exportName);
    ASSERT_NE(status, nullptr);
    PVOID callerState = nullptr;
    bool callerOff = false;
    if (c.callerSwitchedOff) {
        // On 32-bit Windows there is nothing to switch: the call fails, and
        // the thread keeps seeing the one view, before the export and after.
        callerOff = ::Wow64DisableWow64FsRedirection(&callerState) != FALSE;
        // Read before any other call can replace it. It is looked at only when the switch-off
        // failed.
        const DWORD error = ::GetLastError();
        ASSERT_EQ(callerOff, testing_support::OnArch(false, true));
        if (!callerOff) ASSERT_EQ(error, static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    }
    const View before = ThreadSeesView(View::SixtyFourBit) ? View::SixtyFourBit : View::ThirtyTwoBit;
    // Checks the markers themselves before the export runs: if they did not tell the views apart,
    // the comparison at the end would prove nothing.
    ASSERT_EQ(before, callerOff ? View::SixtyFourBit : View::ThirtyTwoBit);
    ASSERT_EQ(status(), 0x20);
    // Both views are looked at before the revert below, which would otherwise hide the state the
    // export left behind.
    const bool sees64 = ThreadSeesView(View::SixtyFourBit);
    const bool sees32 = ThreadSeesView(View::ThirtyTwoBit);
    if (callerOff) ::Wow64RevertWow64FsRedirection(callerState);
    // Both markers are checked, so seeing both or neither fails as well as seeing the wrong one.
    EXPECT_EQ(sees64, before == View::SixtyFourBit);
    EXPECT_EQ(sees32, before == View::ThirtyTwoBit);
}

INSTANTIATE_TEST_SUITE_P(Exports, ThreadRedirection, testing::ValuesIn(kRedirectionCases),
                         [](const testing::TestParamInfo<RedirectionCase>& info) { return info.param.name; });
