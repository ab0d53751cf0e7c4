// What a server host as typed may hold besides a host: blanks around it, a
// port, a whole address. The module takes it as given.
#pragma once

#include <string>

namespace diag {

// A hint for `host` (UTF-8), or empty where it looks like a host alone.
// `port` is the one its key type asks.
std::string HostShapeHint(const std::string& host, int port);

}  // namespace diag
