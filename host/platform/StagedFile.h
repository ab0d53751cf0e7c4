// An output file put in place whole (--html, --prom, --bundle), and the
// folders of a run's temporary files.
#pragma once

#include <string>
#include <vector>

#include "Owners.h"

namespace diag {

// An output file put in place whole: a temporary file of
// this run's is made beside the target before anything runs, and at the end
// written and renamed over the target, so that a reader never sees half of
// one and a run that ends before (interrupted, failed, killed) leaves the
// earlier file byte for byte. A file never put in place is removed with its
// owner; one a killed run left is removed by the next (rig/runfiles).
struct OutputKind {
    const char* option;  // "--prom"
    const char* noun;    // "the metrics file"
    const char* tag;     // the temporary file's kind: "prom"
};

class StagedFile {
public:
    explicit StagedFile(const OutputKind& kind) : kind_(kind) {}
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // `path` in UTF-8, as the command line gives it: empty, or why the file
    // cannot be made there.
    std::string open(const std::string& path);
    bool opened() const { return static_cast<bool>(temp_); }
    // Writes `bytes` whole and renames the file over the target: empty, or
    // why not (the target then keeps its earlier bytes).
    std::string commit(const std::string& bytes);
    // The target's full path, in UTF-8.
    std::string target() const;

private:
    void discard();

    const OutputKind& kind_;
    std::string named_;  // "--prom PATH", for the messages
    std::wstring target_;
    std::wstring tempPath_;
    rig::UniqueFileHandle temp_;
};

// The folder of an output file's target (UTF-8 path), wide, with its final
// backslash; empty when the path names none.
std::wstring OutputFolder(const std::string& path);

// Removes the temporary files that runs no longer alive left in `folders`.
void RemoveDeadRunsFiles(const std::vector<std::wstring>& folders);

}  // namespace diag
