// Owners for Winsock: the library's start and end, a socket, a socket event
// and a name lookup's address list (the simulator's server and the host's
// name lookup). Each close keeps
// the thread's last error (WSAGetLastError reads the same slot).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "LastErrorKept.h"
#include "UniqueAny.h"

namespace rig {
namespace owners {

struct SocketTraits {
    using type = SOCKET;
    static type invalid() { return INVALID_SOCKET; }
    static void close(type s) {
        const LastErrorKept kept;
        ::closesocket(s);
    }
};

struct SocketEventTraits {
    using type = WSAEVENT;
    static type invalid() { return WSA_INVALID_EVENT; }
    static void close(type e) {
        const LastErrorKept kept;
        ::WSACloseEvent(e);
    }
};

// getaddrinfo's answer.
struct AddressListTraits {
    using type = addrinfo*;
    static type invalid() { return nullptr; }
    static void close(type list) {
        const LastErrorKept kept;
        ::freeaddrinfo(list);
    }
};

// GetAddrInfoW's answer.
struct WideAddressListTraits {
    using type = ADDRINFOW*;
    static type invalid() { return nullptr; }
    static void close(type list) {
        const LastErrorKept kept;
        ::FreeAddrInfoW(list);
    }
};

}  // namespace owners

using UniqueWideAddressList = UniqueAny<owners::WideAddressListTraits>;
using UniqueAddressList = UniqueAny<owners::AddressListTraits>;
using UniqueSocket = UniqueAny<owners::SocketTraits>;
using UniqueSocketEvent = UniqueAny<owners::SocketEventTraits>;

class WinsockLibrary {
public:
    WinsockLibrary() {
        WSADATA data;
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockLibrary() {
        if (started_) ::WSACleanup();
    }
    WinsockLibrary(const WinsockLibrary&) = delete;
    WinsockLibrary& operator=(const WinsockLibrary&) = delete;
    bool started() const { return started_; }

private:
    bool started_ = false;
};

}  // namespace rig
