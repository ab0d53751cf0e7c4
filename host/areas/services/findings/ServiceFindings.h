// The key-server services area: what one GetServiceStatus inquiry decodes
// to, and each of the two services' findings as the doctor judges them.
#pragma once

#include <optional>
#include <string>

namespace diag {

struct ServiceStatus {
    std::string text;               // the text as given (UTF-8)
    const char* service = nullptr;  // the Windows service name the text selects; null: none
    // state, manager-unavailable, not-selected, cannot-open or status-unreadable
    std::string outcome;
    std::optional<long> state;  // with the outcome "state"
    std::string stateName;      // with the state: its Windows name, or "unknown"
    std::string meaning;
    std::optional<std::string> systemText;  // the system's text, when the status could not be read
};

struct ServiceFindings {
    bool ran = false;
    bool exportMissing = false;
    std::string skipped;
    std::string name;     // the Windows service name
    std::string outcome;  // as decoded: state, cannot-open, status-unreadable, manager-unavailable
    long state = 0;       // with outcome "state"
    std::string stateName;
    std::string meaning;
};

// The two services, as the area's rules read them together.
struct ServicePair {
    ServiceFindings keysServer;
    ServiceFindings protectionServer;
};

}  // namespace diag
