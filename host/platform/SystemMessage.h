// The system's text for a Windows (or Winsock) error code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace diag {

// In UTF-8, without its line end; `inserts` (UTF-8) fill its %1, %2, ... and
// any other stays as it is.
std::string SystemMessage(DWORD code, const std::vector<std::string>& inserts = {});

}  // namespace diag
