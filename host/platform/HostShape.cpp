#include "HostShape.h"

#include <algorithm>

namespace diag {
namespace {

constexpr char kBlanks[] = " \t\r\n";

std::string Shown(const std::string& host) { return "\"" + host + "\""; }

// One colon: a port after a name or an IPv4 address (an IPv6 address has more).
bool HasPort(const std::string& host) { return std::count(host.begin(), host.end(), ':') == 1; }
std::string WithoutPort(const std::string& host) { return HasPort(host) ? host.substr(0, host.find(':')) : host; }

std::string Trimmed(const std::string& host) {
    const std::size_t first = host.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    return host.substr(first, host.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::string HostShapeFault(const std::string& host) {
    const std::string trimmed = Trimmed(host);
    if (trimmed.empty()) return {};
    if (trimmed != host) return "blanks around it";
    if (host.find("://") != std::string::npos) return "a whole address";
    if (host.find('/') != std::string::npos) return "a path";
    if (HasPort(host)) return "a port";
    return {};
}

std::string BareHost(const std::string& host) {
    std::string bare = Trimmed(host);
    const std::size_t scheme = bare.find("://");
    if (scheme != std::string::npos) bare.erase(0, scheme + 3);
    return WithoutPort(bare.substr(0, bare.find('/')));
}

std::string HostShapeHint(const std::string& host, int port) {
    const std::size_t first = host.find_first_not_of(kBlanks);
    const std::size_t last = host.find_last_not_of(kBlanks);
    if (first == std::string::npos) return {};
    if (first != 0 || last + 1 != host.size()) {
        return "The host " + Shown(host) + " begins or ends with a blank, which the module sends as typed: give " +
               Shown(host.substr(first, last - first + 1)) + ".";
    }
    const std::size_t scheme = host.find("://");
    if (scheme != std::string::npos) {
        std::string bare = host.substr(scheme + 3);
        bare = WithoutPort(bare.substr(0, bare.find('/')));
        return "The host " + Shown(host) + " is an address: give the host alone (" + Shown(bare) +
               "); the module makes the address itself, with port " + std::to_string(port) + ".";
    }
    if (HasPort(host)) {
        return "The host " + Shown(host) + " names a port: give the host alone (" + Shown(WithoutPort(host)) +
               "); the key type chooses the port, " + std::to_string(port) + " here.";
    }
    return {};
}

}  // namespace diag
