// The files a run writes besides its output: vestrial.dll's log (--log),
// the HTML page (--html) and the metrics file (doctor --prom). Each is tried before anything runs, so that a path
// that cannot be used stops the run at once. Each returns empty, or why the
// file cannot be used, in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "Owners.h"
#include "StreamOwner.h"

namespace diag {

// vestrial.dll writes every record to the file VESTRIAL_LOG names and says
// nothing when it cannot: the log is opened here first, as vestrial.dll
// will (appending, made when missing). The path is made absolute, since the
// keys inquiry may change folders. Names are UTF-8.
std::string UseLogFile(const std::string& file);

// An output file (`option` names it) that is one of the key `documents`
// the run reads or stores would overwrite it: why it is refused, or empty.
std::string RefuseKeyDocument(const std::string& option, const std::string& file,
                              const std::vector<std::string>& documents);

// The page's file is made at once and written whole at the end.
std::string MakeHtmlFile(const std::string& path, rig::UniqueStream& file);
std::string WriteHtmlFile(rig::UniqueStream& file, const std::string& path, const std::string& html);

// The metrics file: made as a temporary file beside the target before
// anything runs, and renamed over the target at the end, so that a textfile
// collector never reads half of one. A file never put in place is removed
// with its owner.
class PromFile {
public:
    PromFile() = default;
    ~PromFile();
    PromFile(const PromFile&) = delete;
    PromFile& operator=(const PromFile&) = delete;

    // `path` in the ANSI code page, as the command line gives it.
    std::string open(const std::string& path);
    bool opened() const { return static_cast<bool>(temp_); }
    // Writes `text` whole and renames it over the target.
    std::string commit(const std::string& text);

private:
    std::string named_;  // "--prom PATH", for the messages
    std::wstring target_;
    std::wstring tempPath_;
    rig::UniqueFileHandle temp_;
};

// Seconds since 1970-01-01 UTC.
double UnixTimeNow();

}  // namespace diag
