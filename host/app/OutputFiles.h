// The files a run writes besides its output: vestrial.dll's log (--log) and
// the HTML page (--html). Each is tried before anything runs, so that a path
// that cannot be used stops the run at once. Each returns empty, or why the
// file cannot be used, in UTF-8.
#pragma once

#include <string>

#include "StreamOwner.h"

namespace diag {

// vestrial.dll writes every record to the file VESTRIAL_LOG names and says
// nothing when it cannot: the log is opened here first, as vestrial.dll
// will (appending, made when missing). The path is made absolute, since the
// keys inquiry may change folders.
std::string UseLogFile(const std::string& file);

// The page's file is made at once and written whole at the end.
std::string MakeHtmlFile(const std::string& path, rig::UniqueStream& file);
std::string WriteHtmlFile(rig::UniqueStream& file, const std::string& path, const std::string& html);

}  // namespace diag
