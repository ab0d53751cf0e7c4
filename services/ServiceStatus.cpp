// GetServiceStatus: whether one of the two key-server services is installed
// on this machine, and in which state.
#include <windows.h>

#include <cstring>

#include "Owners.h"
#include "ReportChannel.h"
#include "ServiceState.h"
#include "tessary.h"

namespace tessary {

namespace {

struct KeyServer {
    const char* serviceName;
    const char* presentLine;
    const char* notOpenedLine;
    const char* statusUnreadLine;  // nullptr: this server has none
};

constexpr KeyServer kProtectionServer = {
    TESSARY_PROTECTION_SERVICE,
    "SERVICE PRESENT : Quorvane Protection Server",
    TESSARY_PROTECTION_SERVICE_LABEL,
    "SERVICE PRESENT : Quorvane Protection Installer :",
};

constexpr KeyServer kKeysServer = {
    TESSARY_KEYS_SERVICE,
    "SERVICE PRESENT  : Quorvane Keys Server",
    TESSARY_KEYS_SERVICE_LABEL,
    nullptr,
};

// The characters that select each server, in first or second place.
constexpr char kProtectionLetters[] = "SUsu";
constexpr char kKeysLetters[] = "Hh";

// The same number as the stopped state: only the lines tell the two apart.
constexpr int kManagerNotOpened = 1;

bool IsOneOf(char c, const char* letters) { return c != '\0' && std::strchr(letters, c) != nullptr; }

// The protection server wins when both are named in the first two places.
// The second character is read only when the first does not end the text.
const KeyServer* SelectKeyServer(const char* text) {
    if (text == nullptr) return nullptr;
    const char first = text[0];
    const char second = first != '\0' ? text[1] : '\0';
    if (IsOneOf(first, kProtectionLetters) || IsOneOf(second, kProtectionLetters)) return &kProtectionServer;
    if (IsOneOf(first, kKeysLetters) || IsOneOf(second, kKeysLetters)) return &kKeysServer;
    return nullptr;
}

// Each failure takes the last error before any line is sent: reporting may
// change it.
int ReportKeyServer(SC_HANDLE manager, const KeyServer& server) {
    const rig::UniqueServiceHandle service(::OpenServiceA(manager, server.serviceName, SERVICE_QUERY_STATUS));
    if (!service) {
        const DWORD error = ::GetLastError();
        ReportLine(server.notOpenedLine);
        ReportSystemError(error);
        return TESSARY_SERVICE_FAILED;
    }
    ReportLine(server.presentLine);
    SERVICE_STATUS status = {};
    if (!::QueryServiceStatus(service.get(), &status)) {
        const DWORD error = ::GetLastError();
        if (server.statusUnreadLine != nullptr) ReportLine(server.statusUnreadLine);
        ReportSystemError(error);
        return TESSARY_SERVICE_FAILED;
    }
    ReportServiceState(status.dwCurrentState);
    return static_cast<int>(status.dwCurrentState);
}

}  // namespace

}  // namespace tessary

// The export, at global scope where tessary.h declares it.
using namespace tessary;

extern "C" int __cdecl GetServiceStatus(char* serviceKind) {
    // The manager comes first, whatever the text: a host that cannot reach it
    // hears so even for a text that selects nothing.
    const rig::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) {
        ReportSystemError(::GetLastError());
        return kManagerNotOpened;
    }
    const KeyServer* server = SelectKeyServer(serviceKind);
    if (server == nullptr) return TESSARY_SERVICE_NOT_SELECTED;
    return ReportKeyServer(manager.get(), *server);
}
