// A file's SHA-256, for the bundle's about member.
#pragma once

#include <string>

namespace diag {

// Lower-case hex; empty when the file cannot be read. `path` in UTF-8.
std::string FileSha256(const std::string& path);

}  // namespace diag
