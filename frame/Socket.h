// Owners for Winsock: the library's start and end, a socket and a socket
// event (the simulator's server and the host's name lookup).
#pragma once

#include <winsock2.h>

#include "UniqueAny.h"

namespace owners {

struct SocketTraits {
    using type = SOCKET;
    static type invalid() { return INVALID_SOCKET; }
    static void close(type s) { ::closesocket(s); }
};

struct SocketEventTraits {
    using type = WSAEVENT;
    static type invalid() { return WSA_INVALID_EVENT; }
    static void close(type e) { ::WSACloseEvent(e); }
};

}  // namespace owners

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
