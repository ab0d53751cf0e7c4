// Owners for Winsock: one socket and one socket event. Each close keeps the
// thread's last error (WSAGetLastError reads the same slot).
#pragma once

#include <winsock2.h>

#include "LastErrorKept.h"
#include "UniqueAny.h"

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

}  // namespace owners

using UniqueSocket = UniqueAny<owners::SocketTraits>;
using UniqueSocketEvent = UniqueAny<owners::SocketEventTraits>;
