// A key server stand-in on one loopback address and port, on a thread of
// its own: it reads each request's head and lets a responder answer it, one
// connection at a time, then closes the connection (or resets it, when the
// responder says so). Hostile answers are responders.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace reliability {

class Connection {
public:
    explicit Connection(SOCKET s) : socket_(s) {}
    // Sends all of `bytes`; false once the peer has gone.
    bool send(const std::string& bytes);
    // Ends the connection with a reset instead of an orderly close.
    void reset() { reset_ = true; }
    bool resetRequested() const { return reset_; }

private:
    SOCKET socket_;
    bool reset_ = false;
};

// Called with the request's path ("/", "/keyinfo.xml").
using Responder = std::function<void(Connection&, const std::string& path)>;

class LoopbackServer {
public:
    LoopbackServer(const char* address, unsigned short port, Responder responder);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool listening() const { return listener_ != INVALID_SOCKET; }
    int requests() const { return requests_.load(); }

private:
    void serve();

    SOCKET listener_ = INVALID_SOCKET;
    Responder responder_;
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The same stand-in on both key-server ports of `address`: 6002, which the
// module asks for "Vantorix", and 7002 for every other key type name. A test
// fails when a port cannot be bound.
std::vector<std::shared_ptr<LoopbackServer>> ServeBothPorts(const char* address, const Responder& responder);

// The usual answer: a status line, Content-Length and Connection: close.
std::string HttpAnswer(const std::string& body, const char* status = "200 OK");

}  // namespace reliability
