// The files a run writes besides its output: vestrial.dll's log (--log) and
// the HTML page (--html). Each is tried before anything runs, so that a path
// that cannot be used stops the run at once. Each returns empty, or why the
// file cannot be used, in UTF-8.
#pragma once

#include <string>
#include <vector>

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
std::string MakeHtmlFile(const std::string& path, UniqueStream& file);
std::string WriteHtmlFile(UniqueStream& file, const std::string& path, const std::string& html);

}  // namespace diag
