// A file put in place whole (StagedFile): written to a temporary file of the
// run's own beside the target and renamed over it, so that nobody finds half
// of one; a file never put in place is removed.
#pragma once

#include <string>

namespace diag {

// Whether `path` can take such a file (its folder is there, it is not a
// folder itself), before anything runs: empty, or why not.
std::string WholeFileProblem(const std::string& path, const std::string& named);

// `named`: the option and path, for the messages ("--bundle F.zip").
// Empty, or why the file was not put in place.
std::string WriteWhole(const std::string& path, const std::string& bytes, const std::string& named);

}  // namespace diag
