// Winsock for the simulator: the library's start and end; the socket owners
// are the shared ones.
#pragma once

#include <winsock2.h>

#include "SocketOwner.h"

namespace sim {

using ::UniqueSocket;
using ::UniqueSocketEvent;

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
