// A small HTTP server on one loopback address and port, on a thread of the
// test program, that answers the key server's two addresses ("/" and
// "/keyinfo.xml") as a test tells it to: a real answer with any status and
// body, a body longer than declared, bytes that are not HTTP, a connection
// dropped or reset without an answer, or no listener at all once the root
// was answered. Every wait is bounded; the destructor stops it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct HttpReply {
    enum class Kind {
        Answer,   // status line, Content-Length, the body, then the connection closes
        Garbage,  // the body alone, no status line or headers
        Close,    // the request is read and the connection closed without a byte
        Reset,    // the request is read, and after a pause the connection is reset
    };
    Kind kind = Kind::Answer;
    int status = 200;
    std::string body;
    // Content-Length as sent; -1: the body's size.
    long long declaredLength = -1;
};

HttpReply Answer(std::string body, int status = 200);
HttpReply AnswerLongerThanDeclared(std::string body, long long declaredLength);
HttpReply Garbage(std::string bytes);
HttpReply CloseWithoutAnswer();
HttpReply ResetWithoutAnswer();

struct HttpRoutes {
    HttpReply root = Answer("<html>key server</html>");
    HttpReply document;
    // After the root's answer the server stops listening: the document's
    // connection is refused.
    bool stopListeningAfterRoot = false;
};

class LoopbackServer {
public:
    // Listens on `address`:`port` (a loopback address) and serves `routes`
    // until destroyed. listening() tells whether the bind succeeded.
    LoopbackServer(const std::string& address, unsigned short port, HttpRoutes routes);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool listening() const { return listener_ != INVALID_SOCKET; }
    // The head of every request received (request line and headers), in order.
    std::vector<std::string> requests() const;
    // The request lines alone, e.g. "GET /keyinfo.xml HTTP/1.1".
    std::vector<std::string> requestLines() const;

private:
    void Serve();
    void ServeConnection(SOCKET connection);
    const HttpReply& RouteFor(const std::string& head) const;
    void StopListening();

    HttpRoutes routes_;
    std::atomic<SOCKET> listener_{INVALID_SOCKET};
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace testing_support
