#include <winsock2.h>
#include <ws2tcpip.h>

#include "HostLookup.h"

#include "Encoding.h"
#include "SocketOwner.h"
#include "SystemText.h"

namespace diag {
namespace {

std::string Numeric(const ADDRINFOW& address) {
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(address.ai_addr, static_cast<socklen_t>(address.ai_addrlen), text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0) {
        return {};
    }
    return text;
}

}  // namespace

HostLookup LookUpHost(const std::string& host) {
    // By the wide call: the name as the UTF-8 inside the host holds it.
    HostLookup lookup;
    const rig::WinsockLibrary winsock;
    if (!winsock.started()) {
        lookup.error = ::WSAGetLastError();
        lookup.systemText = "Winsock cannot be started";
        return lookup;
    }
    ADDRINFOW hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    rig::UniqueWideAddressList list;
    const int error = ::GetAddrInfoW(WideFromUtf8(host).c_str(), nullptr, &hints, list.put());
    if (error != 0) {
        lookup.error = error;
        lookup.systemText = rig::SystemMessage(static_cast<DWORD>(error));
        return lookup;
    }
    lookup.resolved = true;
    for (const ADDRINFOW* address = list.get(); address != nullptr; address = address->ai_next) {
        const std::string text = Numeric(*address);
        bool seen = text.empty();
        for (const std::string& known : lookup.addresses) seen = seen || known == text;
        if (!seen) lookup.addresses.push_back(text);
    }
    return lookup;
}

}  // namespace diag
