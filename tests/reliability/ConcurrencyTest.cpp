// Exports called from many threads of one host at once. Every call must
// return exactly what it returns when the calls come one after another, and
// report exactly the same lines (on its own thread, in the same order);
// afterwards nothing the module took may still be held and every thread's
// file-system redirection must be back on. Also a host sink that calls
// back into the module from inside a line: the call must come back, with
// the result it has outside, its lines nested right after that line.
//
// One machine state serves every case: a 64-bit machine with three of the
// four driver files (QUORVANE.SYS is absent, so that a line carries the
// system's text for the last error of a failed open), the keys server
// installed and the protection server not (the same for a failed service
// open), KHX_HOST set, a key server answering on 127.0.13.10 and the
// document stored in the working folder. Every run is bounded in threads,
// calls and time.
//
// Across processes: this program started a second time as a child host
// (see main) makes inquiries into the same working folder while the test
// makes its own; each must read back the document it fetched itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DriverMachine.h"
#include "ExportCalls.h"
#include "ImportLedger.h"
#include "ImportPatch.h"
#include "KeyServers.h"
#include "MachineDevice.h"
#include "MachineDriverFiles.h"
#include "MachineServices.h"
#include "ModuleFixture.h"
#include "Owners.h"
#include "ProcessGauges.h"
#include "ReportCapture.h"
#include "ScopedEnvironment.h"
#include "ScopedTempDir.h"
#include "TessaryModule.h"
#include "ThreadsTogether.h"
#include "ThreeKeyDocument.h"
#include "tessary.h"
#include "vestrial.h"

using rig::ModuleExports;
using testing_support::CapturedRecord;
using testing_support::ScopedEnvironment;

namespace {

constexpr char kServer[] = "127.0.13.10";
constexpr char kConsoleLine[] = "64 bit machine\n";
constexpr int kCallsPerThread = 20;
constexpr DWORD kRunLimitMs = 120000;  // per run; a whole run takes seconds
constexpr DWORD kMeetingLimitMs = 30000;  // for one process's inquiry to meet the other's

// A machine without other interfaces than loopback (as in a private network
// namespace) counts as not connected; the connection test is not what these
// cases are about.
BOOL WINAPI Connected(LPDWORD kind, DWORD) {
    if (kind != nullptr) *kind = 0;
    return TRUE;
}

// One export called with fixed arguments; its result as one text.
struct Call {
    const char* name;
    std::function<std::string(const ModuleExports&)> run;
};

std::string Number(int n) { return std::to_string(n); }

const Call kInquiry{"GetNetworkServerDetails(Vantorix)",
                    [](const ModuleExports& e) { return testing_support::CallServerDetails(e, "Vantorix", kServer); }};
const Call kOtherInquiry{"GetNetworkServerDetails(Quorvane)",
                         [](const ModuleExports& e) { return testing_support::CallServerDetails(e, "Quorvane", kServer); }};
const Call kParse{"ParseFile(Vantorix)", [](const ModuleExports& e) { return testing_support::CallParseFile(e, "Vantorix"); }};
const Call kOtherParse{"ParseFile(Quorvane)",
                       [](const ModuleExports& e) { return testing_support::CallParseFile(e, "Quorvane"); }};
const Call kVersion{"ProdSrvVer", [](const ModuleExports& e) { return testing_support::CallProdSrvVer(e); }};
const Call kDrivers{"GetDriverStatus", [](const ModuleExports& e) { return Number(e.getDriverStatus()); }};
const Call kParallel{"GetParallelDriverStatus", [](const ModuleExports& e) { return Number(e.getParallelDriverStatus()); }};
const Call kUsb{"GetUSBDriverStatus", [](const ModuleExports& e) { return Number(e.getUSBDriverStatus()); }};
const Call kProtection{"GetServiceStatus(S)", [](const ModuleExports& e) { return testing_support::CallServiceStatus(e, "S"); }};
const Call kKeys{"GetServiceStatus(H)", [](const ModuleExports& e) { return testing_support::CallServiceStatus(e, "H"); }};
const Call kEnvironment{"GetEnvironmentVar", [](const ModuleExports& e) { return Number(e.getEnvironmentVar(nullptr)); }};

// Another document than the server's: two ZDL keys and version 9.9.9.
const char kOtherDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<KeysInfo><ServerVersion>9.9.9</ServerVersion>\n"
    "<KeyDetails><KeyType>1</KeyType><SerialNumber>44444444</SerialNumber><HardLimit>40</HardLimit>"
    "<LicenseInUse>4</LicenseInUse><PartNumber>PN-4</PartNumber></KeyDetails>\n"
    "<KeyDetails><KeyType>1</KeyType><SerialNumber>55555555</SerialNumber><HardLimit>50</HardLimit>"
    "<LicenseInUse>5</LicenseInUse><PartNumber>PN-5</PartNumber></KeyDetails>\n"
    "</KeysInfo>\n";

const Call* const kEveryCall[] = {&kInquiry, &kOtherInquiry, &kParse,      &kOtherParse, &kVersion, &kDrivers,
                                  &kParallel, &kUsb,         &kProtection, &kKeys,       &kEnvironment};

// A record as the comparison sees it: all but its thread and sequence.
std::string Describe(int kind, int level, const std::string& tag, const std::string& version, const std::string& text) {
    return (kind == VESTRIAL_RECORD_SECTION ? std::string("section") : "L" + Number(level)) + " [" + tag + "] [" +
           version + "] [" + text + "]";
}
std::string Describe(const CapturedRecord& r) { return Describe(r.kind, r.level, r.tag, r.version, r.text); }

// What one call gives when it runs alone.
struct Outcome {
    std::string result;
    std::vector<std::string> records;
    int consoleLines = 0;
};

// The machine state of every case, and the module with its capture.
class Concurrency : public testing_support::ModuleFixture {
protected:
    void SetUp() override {
        ASSERT_NE(module_.handle(), nullptr);
        ASSERT_TRUE(exports_.complete()) << "an export is missing from the module";
        ASSERT_TRUE(probe_.usable()) << "the redirection probe file cannot be made";
        ASSERT_TRUE(rig::ScopedParallelDevice::EnsureAbsent());
        rig::RemoveService(TESSARY_PROTECTION_SERVICE);
        ASSERT_TRUE(keysServer_.made());
        ASSERT_TRUE(manager_.held());
        ASSERT_TRUE(connection_.applied());
        ASSERT_TRUE(ledger_.applied()) << "the ledger holds none of the module's opens and closes";
        testing_support::WriteFileBytes(DocumentPath(), testing_support::kThreeKeyDocument);
    }

    // Each call once, alone, on this thread.
    std::map<const Call*, Outcome> Sequential() {
        std::map<const Call*, Outcome> outcomes;
        for (const Call* call : kEveryCall) {
            Outcome& outcome = outcomes[call];
            testing_support::ConsoleCapture console;
            capture_.clear();
            outcome.result = call->run(exports_);
            for (const CapturedRecord& r : capture_.records()) outcome.records.push_back(Describe(r));
            outcome.consoleLines = testing_support::CountOf(console.text(), kConsoleLine);
        }
        return outcomes;
    }

    const ModuleExports exports_{module_.handle()};
    testing_support::RedirectionProbe probe_;
    ScopedEnvironment machine_{"PROCESSOR_IDENTIFIER", std::string(testing_support::kIdentifier64)};
    ScopedEnvironment host_{"KHX_HOST", std::string("keys.example:6002")};
    std::vector<std::shared_ptr<rig::ScopedDriverFile>> drivers_ = testing_support::MakeDriverFiles(true, "QUORVANE.SYS");
    rig::ScopedService keysServer_{TESSARY_KEYS_SERVICE};
    const testing_support::ServiceManagerHeld manager_;  // for Wine: see ExportCalls.h
    std::vector<std::shared_ptr<void>> servers_ = testing_support::KeyServers(
        kServer, [](const rig::HttpRequest&) { return rig::Answer(testing_support::kThreeKeyDocument); });
    rig::ImportPatch connection_{module_.handle(), "wininet.dll", "InternetGetConnectedState",
                                 reinterpret_cast<const void*>(&Connected)};
    rig::ImportLedger ledger_{module_.handle()};
};

// Threads and what each of them calls, kCallsPerThread times.
struct Mix {
    const char* name;
    std::vector<const Call*> threads;
};

const Mix kMixes[] = {
    {"server inquiries with readers", {&kInquiry, &kInquiry, &kInquiry, &kInquiry, &kParse, &kParse, &kVersion, &kVersion}},
    {"both key families with readers",
     {&kInquiry, &kOtherInquiry, &kInquiry, &kOtherInquiry, &kParse, &kOtherParse, &kVersion, &kOtherParse}},
    {"drivers, services and environment side by side",
     {&kDrivers, &kParallel, &kUsb, &kProtection, &kKeys, &kEnvironment, &kDrivers, &kEnvironment}},
    {"all eight at once", {&kDrivers, &kParallel, &kUsb, &kProtection, &kEnvironment, &kInquiry, &kVersion, &kParse}},
};

// The first difference between what a thread got and what its calls give
// alone; empty when there is none.
std::string FirstDifference(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
    for (std::size_t i = 0; i < got.size() || i < expected.size(); ++i) {
        const std::string g = i < got.size() ? got[i] : "(nothing)";
        const std::string e = i < expected.size() ? expected[i] : "(nothing)";
        if (g != e)
            return "record " + std::to_string(i) + " is " + g + ", alone it is " + e +
                   (i + 1 < got.size() ? "; then " + got[i + 1] : std::string());
    }
    return {};
}

}  // namespace

TEST_F(Concurrency, ThreadsGiveTheResultsAndLinesOfCallsOneAfterAnother) {
    const std::map<const Call*, Outcome> alone = Sequential();
    ASSERT_EQ(alone.at(&kInquiry).result, "0 1/1/1") << "the machine state is not as the cases expect";
    ASSERT_EQ(alone.at(&kParse).result, "0 3 VTX ZDL ZQW");
    ASSERT_EQ(alone.at(&kProtection).result, "-1") << "the protection server is installed";
    ASSERT_EQ(alone.at(&kDrivers).result, "33") << "QUORVANE.SYS is there, or another file is missing";

    for (const Mix& mix : kMixes) {
        SCOPED_TRACE(mix.name);
        const int threads = static_cast<int>(mix.threads.size());
        std::vector<std::vector<std::string>> results(threads);
        std::vector<unsigned long> threadIds(threads);
        std::vector<bool> redirectedAfter(threads);
        std::string console;
        capture_.clear();
        {
            testing_support::ConsoleCapture capture;
            testing_support::RunTogether(
                threads,
                [&](int t) {
                    threadIds[t] = ::GetCurrentThreadId();
                    for (int i = 0; i < kCallsPerThread; ++i) results[t].push_back(mix.threads[t]->run(exports_));
                    redirectedAfter[t] = probe_.redirected();
                },
                kRunLimitMs, mix.name);
            console = capture.text();
        }

        std::map<unsigned long, std::vector<std::string>> recordsOf;
        for (const CapturedRecord& r : capture_.records()) recordsOf[r.threadId].push_back(Describe(r));
        int consoleLines = 0;
        for (int t = 0; t < threads; ++t) {
            const Call& call = *mix.threads[t];
            const Outcome& expected = alone.at(&call);
            int wrong = 0;
            std::string example;
            for (const std::string& result : results[t]) {
                if (result == expected.result) continue;
                if (wrong++ == 0) example = result;
            }
            EXPECT_EQ(wrong, 0) << "thread " << t << ", " << call.name << ": " << wrong << " of " << kCallsPerThread
                                << " calls did not return '" << expected.result << "', e.g. '" << example << "'";
            std::vector<std::string> expectedRecords;
            for (int i = 0; i < kCallsPerThread; ++i)
                expectedRecords.insert(expectedRecords.end(), expected.records.begin(), expected.records.end());
            EXPECT_EQ(FirstDifference(recordsOf[threadIds[t]], expectedRecords), "")
                << "thread " << t << ", " << call.name << ": " << recordsOf[threadIds[t]].size() << " records, alone "
                << expectedRecords.size();
            EXPECT_TRUE(redirectedAfter[t]) << "thread " << t << ", " << call.name << " left redirection off";
            consoleLines += expected.consoleLines * kCallsPerThread;
        }
        EXPECT_EQ(testing_support::CountOf(console, kConsoleLine), consoleLines);
        EXPECT_EQ(console.size(), consoleLines * std::string(kConsoleLine).size()) << "whole console lines only";
        EXPECT_EQ(ledger_.leftOpen(), "") << "left open";
        EXPECT_EQ(ledger_.redirectionOffCalls(), ledger_.redirectionRevertCalls());
    }
}

namespace {

// A host sink that calls `inner` from inside every line of `outer` that
// holds `trigger` (but not from inside the lines of that inner call).
struct CallBack {
    const char* name;
    const Call* outer;
    const char* trigger;
    const Call* inner;
    int threads;  // each calls `outer` kCallsPerThread times; 1: once
};

const CallBack kCallBacks[] = {
    {"GetEnvironmentVar inside its own line", &kEnvironment, "KHX HOST", &kEnvironment, 1},
    {"ParseFile inside an inquiry's heading line", &kInquiry, "Details of Keys Found", &kParse, 1},
    {"GetEnvironmentVar inside an inquiry's version line", &kInquiry, "Server Version", &kEnvironment, 1},
    {"an inquiry inside an inquiry's key line", &kInquiry, "Key Type : ZDL", &kInquiry, 1},
    {"ProdSrvVer inside a driver file line", &kDrivers, "DRIVER FILE", &kVersion, 1},
    {"GetDriverStatus inside its own device line", &kDrivers, "PARALLEL PORT", &kDrivers, 1},
    {"GetServiceStatus inside a service line", &kKeys, "SERVICE PRESENT", &kProtection, 1},
    {"ParseFile inside inquiry lines on four threads", &kInquiry, "Details of Keys Found", &kParse, 4},
};

class CallingBackSink {
public:
    CallingBackSink(const ModuleExports& exports, const CallBack& c) : exports_(exports), case_(c) {
        VestrialSetSink(&CallingBackSink::Sink, this, VESTRIAL_SINK_ONLY);
    }
    ~CallingBackSink() { VestrialSetSink(nullptr, nullptr, 0); }
    CallingBackSink(const CallingBackSink&) = delete;
    CallingBackSink& operator=(const CallingBackSink&) = delete;

    std::vector<std::string> records(unsigned long thread) {
        std::lock_guard<std::mutex> guard(lock_);
        return records_[thread];
    }
    std::vector<std::string> innerResults(unsigned long thread) {
        std::lock_guard<std::mutex> guard(lock_);
        return innerResults_[thread];
    }

private:
    static int __cdecl Sink(void* context, const VestrialRecord* r) {
        auto* self = static_cast<CallingBackSink*>(context);
        const unsigned long thread = ::GetCurrentThreadId();
        {
            std::lock_guard<std::mutex> guard(self->lock_);  // not held across the call back
            self->records_[thread].push_back(Describe(r->kind, r->level, r->tag, r->version, r->text));
        }
        static thread_local bool inside = false;
        if (inside || r->kind != VESTRIAL_RECORD_LINE || std::strstr(r->text, self->case_.trigger) == nullptr) return 0;
        inside = true;
        const std::string result = self->case_.inner->run(self->exports_);
        inside = false;
        std::lock_guard<std::mutex> guard(self->lock_);
        self->innerResults_[thread].push_back(result);
        return 0;
    }

    const ModuleExports& exports_;
    const CallBack& case_;
    std::mutex lock_;
    std::map<unsigned long, std::vector<std::string>> records_;
    std::map<unsigned long, std::vector<std::string>> innerResults_;
};

}  // namespace

TEST_F(Concurrency, SinkThatCallsBackFromInsideALineGetsItsResultNestedThere) {
    const std::map<const Call*, Outcome> alone = Sequential();
    for (const CallBack& c : kCallBacks) {
        SCOPED_TRACE(c.name);
        const Outcome& outer = alone.at(c.outer);
        const Outcome& inner = alone.at(c.inner);
        // The outer call's records, the inner call's right after each trigger line.
        std::vector<std::string> spliced;
        int triggers = 0;
        for (const std::string& record : outer.records) {
            spliced.push_back(record);
            if (record.rfind("L", 0) != 0 || record.find(c.trigger) == std::string::npos) continue;
            spliced.insert(spliced.end(), inner.records.begin(), inner.records.end());
            ++triggers;
        }
        ASSERT_GT(triggers, 0) << "no line holds '" << c.trigger << "'";
        const int calls = c.threads == 1 ? 1 : kCallsPerThread;

        std::vector<std::vector<std::string>> results(c.threads);
        std::vector<unsigned long> threadIds(c.threads);
        std::vector<bool> redirectedAfter(c.threads);
        {
            CallingBackSink sink(exports_, c);
            testing_support::ConsoleCapture console;  // the driver calls' console lines stay out of the log
            testing_support::RunTogether(
                c.threads,
                [&](int t) {
                    threadIds[t] = ::GetCurrentThreadId();
                    for (int i = 0; i < calls; ++i) results[t].push_back(c.outer->run(exports_));
                    redirectedAfter[t] = probe_.redirected();
                },
                kRunLimitMs, c.name);
            for (int t = 0; t < c.threads; ++t) {
                std::vector<std::string> expected;
                for (int i = 0; i < calls; ++i) expected.insert(expected.end(), spliced.begin(), spliced.end());
                EXPECT_EQ(FirstDifference(sink.records(threadIds[t]), expected), "") << "thread " << t;
                EXPECT_EQ(sink.innerResults(threadIds[t]), std::vector<std::string>(calls * triggers, inner.result))
                    << "thread " << t << ": " << c.inner->name << " called back";
                EXPECT_EQ(results[t], std::vector<std::string>(calls, outer.result)) << "thread " << t;
                EXPECT_TRUE(redirectedAfter[t]) << "thread " << t << " left redirection off";
            }
        }
        EXPECT_EQ(ledger_.leftOpen(), "") << "left open";
        EXPECT_EQ(ledger_.redirectionOffCalls(), ledger_.redirectionRevertCalls());
    }
}

namespace {

// Two documents that tell apart which inquiry's answer was read (the three
// keys and version 7.1.0, or kOtherDocument), each followed by blanks to
// some hundreds of KiB, so that a download lasts long enough for the other
// process's inquiries to meet it beyond the first meeting, which the test
// makes sure of.
std::string Padded(const std::string& document) { return document + std::string(384 * 1024, ' ') + "\n"; }

// The module's lock against other processes' inquiries, watched. In the
// child it is first tried without waiting; found held, the `blocked` event
// says so before the wait the module asked for. In the test, the first one
// taken is held until the child is seen blocked by it (`met`), after `go`
// let the child start.
HANDLE blockedEvent = nullptr, goEvent = nullptr;
std::atomic<bool> firstLock{true}, met{false};
decltype(&::LockFileEx) realLockFileEx = nullptr;
BOOL WINAPI SeenBlockedLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at) {
    OVERLAPPED tried = *at;
    if (realLockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, reserved, low, high, &tried)) return TRUE;
    if (::GetLastError() == ERROR_LOCK_VIOLATION) ::SetEvent(blockedEvent);
    return realLockFileEx(file, flags, reserved, low, high, at);
}
BOOL WINAPI HeldUntilMetLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at) {
    const BOOL locked = realLockFileEx(file, flags, reserved, low, high, at);
    if (locked && firstLock.exchange(false)) {
        ::SetEvent(goEvent);
        met = ::WaitForSingleObject(blockedEvent, kMeetingLimitMs) == WAIT_OBJECT_0;
    }
    return locked;
}


constexpr char kParentServer[] = "127.0.13.20";
constexpr char kChildServer[] = "127.0.13.21";
constexpr char kChildFlag[] = "--inquiring-child";
constexpr int kCrossProcessInquiries = 15;

// The child host: `calls` inquiries of kChildServer, which it serves itself,
// into the working folder it was started in, after `ready` and `go` (event
// names); one result a line into `results`. Exit code 0, or 2 on bad use.
int RunChildHost(int argc, char** argv) {
    if (argc != 5) return 2;
    const int calls = std::atoi(argv[2]);
    testing_support::TessaryModule module;
    const ModuleExports exports(module.handle());
    if (!exports.complete()) return 2;
    rig::ImportPatch connection(module.handle(), "wininet.dll", "InternetGetConnectedState",
                                reinterpret_cast<const void*>(&Connected));
    rig::ImportPatch lock(module.handle(), "kernel32.dll", "LockFileEx",
                          reinterpret_cast<const void*>(&SeenBlockedLockFileEx));
    realLockFileEx = lock.original<decltype(&::LockFileEx)>();
    testing_support::ReportCapture lines;  // taken, not looked at: the results tell which document was read
    const std::string document = Padded(kOtherDocument);
    rig::LoopbackHttpServer server(kChildServer, 6002, [&](const rig::HttpRequest&) { return rig::Answer(document); });
    const std::string events = argv[3];
    const rig::UniqueKernelHandle readyEvent(::OpenEventA(EVENT_MODIFY_STATE, FALSE, (events + "-ready").c_str()));
    const rig::UniqueKernelHandle go(::OpenEventA(SYNCHRONIZE, FALSE, (events + "-go").c_str()));
    const rig::UniqueKernelHandle blocked(::OpenEventA(EVENT_MODIFY_STATE, FALSE, (events + "-blocked").c_str()));
    blockedEvent = blocked.get();
    if (!connection.applied() || !lock.applied() || !server.listening() || !readyEvent || !go || !blocked) return 2;
    ::SetEvent(readyEvent.get());
    if (::WaitForSingleObject(go.get(), kRunLimitMs) != WAIT_OBJECT_0) return 2;
    std::string results;
    for (int i = 0; i < calls; ++i) results += testing_support::CallServerDetails(exports, "Vantorix", kChildServer) + "\n";
    testing_support::WriteFileBytes(argv[4], results);
    return 0;
}

}  // namespace

// A download of this module's in one process waits for the inquiries of the
// other (from the start of its download to the end of its reads), so each
// reports the document it fetched, never the other's or a mix of the two.
// The child starts once the test's first inquiry holds the lock, which it
// keeps until the child's first inquiry is seen waiting for it: the two
// meet at least there, whatever the timing.
TEST_F(Concurrency, InquiriesOfTwoProcessesInOneFolderEachReadTheirOwnDocument) {
    const std::string document = Padded(testing_support::kThreeKeyDocument);
    const std::string events = "tessary-concurrency-" + std::to_string(::GetCurrentProcessId());
    const rig::UniqueKernelHandle ready(::CreateEventA(nullptr, TRUE, FALSE, (events + "-ready").c_str()));
    const rig::UniqueKernelHandle go(::CreateEventA(nullptr, TRUE, FALSE, (events + "-go").c_str()));
    const rig::UniqueKernelHandle blocked(::CreateEventA(nullptr, TRUE, FALSE, (events + "-blocked").c_str()));
    ASSERT_TRUE(ready && go && blocked);
    const auto servers =
        testing_support::KeyServers(kParentServer, [&](const rig::HttpRequest&) { return rig::Answer(document); });
    blockedEvent = blocked.get();
    goEvent = go.get();
    firstLock = true;
    met = false;
    rig::ImportPatch lock(module_.handle(), "kernel32.dll", "LockFileEx",
                          reinterpret_cast<const void*>(&HeldUntilMetLockFileEx));
    ASSERT_TRUE(lock.applied());
    realLockFileEx = lock.original<decltype(&::LockFileEx)>();
    const std::string results = folder_.path() + "child-results.txt";

    char program[MAX_PATH];
    ::GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string commandLine = std::string("\"") + program + "\" " + kChildFlag + " " +
                              std::to_string(kCrossProcessInquiries) + " " + events + " \"" + results + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder_.path().c_str(),
                                 &startup, &child))
        << "error " << ::GetLastError();
    const rig::UniqueKernelHandle childProcess(child.hProcess);
    const rig::UniqueKernelHandle childThread(child.hThread);
    // A child that does not come ready, or does not end, is ended: it holds
    // the working folder.
    struct EndChild {
        HANDLE process;
        ~EndChild() {
            if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) ::TerminateProcess(process, 3);
        }
    } endChild{childProcess.get()};
    const HANDLE readyOrGone[] = {ready.get(), childProcess.get()};
    ASSERT_EQ(::WaitForMultipleObjects(2, readyOrGone, FALSE, kRunLimitMs), WAIT_OBJECT_0) << "the child did not start";

    std::vector<std::string> own;
    for (int i = 0; i < kCrossProcessInquiries; ++i)
        own.push_back(testing_support::CallServerDetails(exports_, "Vantorix", kParentServer));
    ASSERT_EQ(::WaitForSingleObject(childProcess.get(), kRunLimitMs), WAIT_OBJECT_0) << "the child hangs";
    DWORD exitCode = 1;
    ::GetExitCodeProcess(childProcess.get(), &exitCode);
    ASSERT_EQ(exitCode, 0u);
    EXPECT_TRUE(met) << "the child's inquiry never waited for the test's download";

    EXPECT_EQ(own, std::vector<std::string>(kCrossProcessInquiries, "0 1/1/1")) << "three keys, one of each type";
    std::string expected;
    for (int i = 0; i < kCrossProcessInquiries; ++i) expected += "0 0/2/0\n";
    EXPECT_EQ(testing_support::ReadFileBytes(results), expected) << "the child's inquiries: two ZDL keys";
    EXPECT_EQ(ledger_.leftOpen(), "") << "left open";
}

namespace {

// Changes the working folder to `moveTo` right after the download's own
// open of the document, as another thread of the host could.
std::string moveTo;
decltype(&::CreateFileW) realCreateFile = nullptr;
HANDLE WINAPI MovingCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD creation, DWORD flags, HANDLE templ) {
    HANDLE file = realCreateFile(name, access, share, security, creation, flags, templ);
    const DWORD error = ::GetLastError();
    if ((access & GENERIC_WRITE) != 0 && !moveTo.empty()) {
        ::SetCurrentDirectoryA(moveTo.c_str());
        moveTo.clear();
    }
    ::SetLastError(error);
    return file;
}

}  // namespace

TEST_F(Concurrency, InquiryReadsTheDocumentItWroteWhenTheWorkingFolderChangesMeanwhile) {
    testing_support::ScopedTempDir elsewhere;  // the working folder for now,
    testing_support::WriteFileBytes("keyinfo.xml", kOtherDocument);
    ASSERT_TRUE(::SetCurrentDirectoryA(folder_.path().c_str()));  // and back
    rig::ImportPatch patch(module_.handle(), "kernel32.dll", "CreateFileW",
                           reinterpret_cast<const void*>(&MovingCreateFile));
    ASSERT_TRUE(patch.applied());
    realCreateFile = patch.original<decltype(realCreateFile)>();
    moveTo = elsewhere.path();

    EXPECT_EQ(testing_support::CallServerDetails(exports_, "Vantorix", kServer), "0 1/1/1");
    EXPECT_TRUE(moveTo.empty()) << "the download did not open the document";
    EXPECT_EQ(testing_support::ReadFileBytes(folder_.path() + "keyinfo.xml"), testing_support::kThreeKeyDocument);
    EXPECT_EQ(testing_support::ReadFileBytes(elsewhere.path() + "keyinfo.xml"), kOtherDocument) << "untouched";
    ASSERT_TRUE(::SetCurrentDirectoryA(folder_.path().c_str()));
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) return RunChildHost(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
