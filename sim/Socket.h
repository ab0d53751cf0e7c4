// Owners for Winsock: the library's start and end, and one socket.
#pragma once

#include <winsock2.h>

#include "UniqueAny.h"

namespace sim {

struct SocketTraits {
    using type = SOCKET;
    static type invalid() { return INVALID_SOCKET; }
    static void close(type s) { ::closesocket(s); }
};
using UniqueSocket = UniqueAny<SocketTraits>;

struct EventTraits {
    using type = WSAEVENT;
    static type invalid() { return WSA_INVALID_EVENT; }
    static void close(type e) { ::WSACloseEvent(e); }
};
using UniqueSocketEvent = UniqueAny<EventTraits>;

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

}  // namespace sim
