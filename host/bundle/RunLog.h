// vestrial.dll's log of one run, for the bundle: with --log, what the run
// appends to that file; without, a file of the run's own in the temporary
// folder (VESTRIAL_LOG points at it), removed with its owner.
#pragma once

#include <string>

namespace diag {

class RunLog {
public:
    RunLog() = default;
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // `logFile` (UTF-8): the --log file, already in use; empty: a file of
    // the run's own. Empty, or why the log cannot be kept.
    std::string open(const std::string& logFile);
    // What was written to it since open.
    std::string taken() const;

private:
    std::wstring path_;
    unsigned long long from_ = 0;
    bool own_ = false;
};

}  // namespace diag
