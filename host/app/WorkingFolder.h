// Where tessary-diag runs: the server inquiry stores keyinfo.xml in the
// working folder, so a run in the program's own folder or under a Program
// Files folder leaves a file there that no uninstall removes (and where an
// ordinary user may not write at all).
#pragma once

#include <string>
#include <vector>

namespace diag {

// The warning for the working folder `working` (a full path), or empty: it
// is the program's own folder `program`, or in one of `programFiles`.
std::string MisplacedWorkingFolder(const std::string& working, const std::string& program,
                                   const std::vector<std::string>& programFiles);
// The same for this process: its working folder, its program's folder and
// the machine's Program Files folders.
std::string MisplacedWorkingFolder();

}  // namespace diag
