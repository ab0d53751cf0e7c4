// doctor --prom FILE: the run in the Prometheus text exposition format, for
// a textfile collector (windows_exporter's reads *.prom files from a folder
// and publishes them with the machine's other metrics). The text is made by
// a pure function of the run; the file is written to a temporary file in
// the target's folder and renamed over it, so a collector never reads half
// of one.
#pragma once

#include <string>
#include <vector>

#include "Doctor.h"
#include "DoctorReport.h"
#include "MachineFacts.h"
#include "Owners.h"

namespace diag {

struct PromRun {
    const DoctorRun& doctor;
    const std::vector<KeyUsage>& keys;  // the whole counts, as the doctor compared them
    const MachineFacts& machine;
    int exitCode = 0;
    double endedAt = 0;   // seconds since 1970-01-01 UTC
    double duration = 0;  // seconds
};

// UTF-8, LF line ends and a final newline; every series once (the first of
// two keys with the same serial and type code stands for both).
std::string PromText(const PromRun& run);

// Seconds since 1970-01-01 UTC.
double UnixTimeNow();

// The file: made (as a temporary file beside the target) before anything
// runs, so that a path it cannot take is told at once; put in place at the
// end. A file never put in place is removed with its owner.
class PromFile {
public:
    PromFile() = default;
    ~PromFile();
    PromFile(const PromFile&) = delete;
    PromFile& operator=(const PromFile&) = delete;

    // `path` in the ANSI code page, as the command line gives it. Empty, or
    // why the file cannot be made.
    std::string open(const std::string& path);
    bool opened() const { return static_cast<bool>(temp_); }
    // Writes `text` whole and renames it over the target. Empty, or why not.
    std::string commit(const std::string& text);

private:
    std::string named_;  // "--prom PATH", for the messages
    std::wstring target_;
    std::wstring tempPath_;
    UniqueFileHandle temp_;
};

}  // namespace diag
