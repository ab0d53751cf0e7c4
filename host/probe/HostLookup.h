// The host's own lookup of a key server's name. The module tells a name
// that does not resolve and a server that does not answer by one result
// (8); the lookup tells them apart.
#pragma once

#include <string>
#include <vector>

namespace diag {

struct HostLookup {
    bool resolved = false;
    std::vector<std::string> addresses;  // numeric, IPv4 and IPv6
    int error = 0;                       // the Winsock error when not resolved
    std::string systemText;              // its text, UTF-8
};

// `host` in UTF-8: the module's text of it read back, so that the name looked
// up is the one the module asked.
HostLookup LookUpHost(const std::string& host);

}  // namespace diag
