// A run that cannot come to its own end: Ctrl-C or Ctrl-Break in its
// console, or a crash (an exception nothing handles, a C++ exception nothing
// catches). Either way the earlier --html and --prom files are kept and the
// run's temporary files removed, standard output gets what the run found so
// far (with --json one whole document, whose verdicts say which areas it did
// not finish), and the process ends with an exit code of its own. A module's
// call still running is left as the deadline leaves it: the process ends
// without waiting for it or unloading the module under it.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Output.h"
#include "RunResult.h"

namespace diag {

// Installs the crash handlers for the whole process: before a run is under
// way, a crash ends the process with kExitCrashed and nothing else.
void InstallCrashHandlers(Output& errors);

class RunEnding {
public:
    // From here until its end the run's Ctrl-C and crashes end it as above;
    // `folders` are where its temporary files are (its targets' folders and
    // the temporary folder).
    RunEnding(const Options& options, Output& out, Output& errors, std::vector<std::wstring> folders);
    ~RunEnding();
    RunEnding(const RunEnding&) = delete;
    RunEnding& operator=(const RunEnding&) = delete;

    // What the run has found, as it becomes known.
    void loaded(const std::string& modulePath);
    void noted(const std::string& note);  // a note of the run's, for its document
    void finished(const InquiryOutcome& outcome);
    // The run comes to its own end: from now on Ctrl-C is left to it. False
    // when an abrupt end has begun, which ends the process.
    bool comeToEnd();
    // Its report is on standard output: a crash after it adds no second one.
    void shown();

    // The abrupt ends, on the thread that meets them; `what` crashed
    // ("exception 0xC0000005 at 0x...").
    void interrupt();
    [[noreturn]] void crash(const std::string& what);

private:
    struct Cause;
    [[noreturn]] void endAbruptly(const Cause& cause, std::vector<InquiryOutcome> outcomes);
    std::vector<InquiryOutcome> found();

    const Options& options_;
    Output& out_;
    Output& errors_;
    std::vector<std::wstring> folders_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::string modulePath_;
    std::vector<InquiryOutcome> outcomes_;
    std::vector<std::string> notes_;
    bool ending_ = false;  // the run's own end, or an abrupt one, has begun
    std::atomic<bool> shown_{false};
};

}  // namespace diag
