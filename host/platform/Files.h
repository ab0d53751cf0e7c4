// Names of files as the host takes them: UTF-8 inside, wide characters to
// the system, so that folders outside the ANSI code page and working folders
// longer than MAX_PATH pass whole.
#pragma once

#include <string>

namespace diag {

// The working folder, without a trailing backslash (empty when the system
// cannot say).
std::string CurrentFolder();
std::string FullPath(const std::string& path);
// The stored key document's full path: `file`, or keyinfo.xml in the
// working folder when `file` is empty.
std::string KeyDocumentPath(const std::string& file);
// Whether two names reach one file: the same full path in any case, or,
// when both exist, one file by its volume and index (links, short names).
bool SameFile(const std::string& one, const std::string& other);

}  // namespace diag
