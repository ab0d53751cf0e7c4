// The files a run writes besides its output: vestrial.dll's log (--log),
// the HTML page (--html) and the metrics file (doctor --prom), the last two
// put in place whole (StagedFile). Each is tried before anything runs, so
// that a path that cannot be used stops the run at once. Each returns empty,
// or why the file cannot be used, in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "StagedFile.h"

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

extern const OutputKind kHtmlOutput;
extern const OutputKind kPromOutput;

// Seconds since 1970-01-01 UTC.
double UnixTimeNow();

}  // namespace diag
