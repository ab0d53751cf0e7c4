// What a server host as typed may hold besides a host: blanks around it, a
// port, a whole address (a scheme, a path). The module takes it as given, so
// the server inquiry (a host given or KHX_HOST) and the KHX_HOST area both
// tell the host alone to give.
#pragma once

#include <string>

namespace diag {

// A hint for `host` (UTF-8), or empty where it looks like a host alone.
// `port` is the one its key type asks.
std::string HostShapeHint(const std::string& host, int port);

// What `host` holds besides a host ("blanks around it", "a port", "a whole
// address", "a path"), or empty where it is a host alone.
std::string HostShapeFault(const std::string& host);
// The host alone: blanks around it, a scheme, a path and a port taken off.
std::string BareHost(const std::string& host);

}  // namespace diag
