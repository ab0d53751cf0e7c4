// One HTTP server on a loopback address, for the key-server simulator, the
// suites and the bench. It answers one connection at a time, each closed
// (or reset) after its answer, with what a responder says: a real answer
// from memory or a file streamed in pieces, or a misbehaving one (garbage,
// no answer, a reset, a wrong length, a pause first).
//
// HttpServer serves on the caller's thread until a stop event is set (the
// simulator); LoopbackHttpServer runs one on a thread of its own (the
// suites).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rig {

struct HttpRequest {
    std::string head;    // request line and headers as received (cut short on a timeout)
    std::string method;  // empty when the first line is not a request line
    std::string path;    // without its query; an absolute address reduced to its path
    std::string peer;    // "address:port"
    bool parsed() const { return !method.empty(); }
    std::string line() const { return head.substr(0, head.find_first_of("\r\n")); }
};

struct HttpReply {
    enum class Kind {
        Answer,   // status line, headers, then the body
        Garbage,  // the body alone, no status line or headers
        Nothing,  // not a byte
    };
    enum class End {
        Close,  // an orderly close: what was sent arrives
        Reset,  // the connection is reset
    };
    Kind kind = Kind::Answer;
    End end = End::Close;
    int status = 200;
    std::string contentType = "text/xml";  // none when empty
    std::vector<std::string> headers;      // more header lines, "Name: value"
    std::string body;
    // When not empty, the body is this file (its name in UTF-8), opened when
    // it is sent and streamed in pieces; one that cannot be read is answered
    // with 500.
    std::string file;
    // When at least the body's size, the body is followed by spaces up to
    // this many bytes, made piece by piece (a large document).
    long long paddedSize = -1;
    long long declaredLength = -1;  // Content-Length as sent; -1: the body's size
    bool headOnly = false;          // the answer to HEAD: no body, Content-Length as for it
    DWORD pauseMilliseconds = 0;    // waited before anything is sent
    bool stopListening = false;     // after this answer, no further connection is accepted
};

// Answers from memory, a file, and the misbehaving kinds.
HttpReply Answer(std::string body, int status = 200, std::string contentType = "text/xml");
HttpReply AnswerFile(std::string path, std::string contentType = "text/xml");
HttpReply AnswerLongerThanDeclared(std::string body, long long declaredLength);
HttpReply Garbage(std::string bytes);
HttpReply CloseWithoutAnswer();
// After a pause: a reset sent at once may reach WinINet as an empty answer.
HttpReply ResetWithoutAnswer();
HttpReply ResetAfter(HttpReply reply);
HttpReply Delayed(HttpReply reply, DWORD milliseconds);

// What was answered, for a request log.
struct HttpOutcome {
    int status = 0;          // as sent; 0 when no status line was sent
    long long bodySize = 0;  // the body's size, whether or not it was sent (HEAD)
    bool whole = false;      // everything meant for the peer was sent
    std::string unreadableFile;  // the reply's file, when it could not be read
};

using HttpResponder = std::function<HttpReply(const HttpRequest&)>;
using HttpObserver = std::function<void(const HttpRequest&, const HttpOutcome&)>;

struct ListenOptions {
    // Exclusive: a second server on the port is refused, never shares it.
    // Otherwise the address is reused, so a suite run again at once binds
    // while the last run's connections are in TIME_WAIT.
    bool exclusive = true;
};

struct ServerStatus {
    bool ok = false;
    std::string error;  // why not, with the system's text
};

class HttpServer {
public:
    explicit HttpServer(HttpResponder responder, HttpObserver observer = nullptr);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens on a dotted IPv4 address.
    ServerStatus listen(const std::string& address, unsigned short port, ListenOptions options = {});
    // Serves until `stop` is set (ok), or until waiting or accepting fails
    // for a reason other than a connection given up before it was taken.
    ServerStatus serve(HANDLE stop);

private:
    struct State;  // Winsock, the listening socket and its event
    enum class Accepted { One, NoneWaiting, Failed };
    Accepted acceptOne(ServerStatus& status);
    void handle(unsigned long long client, std::string peer);
    std::unique_ptr<State> state_;
    HttpResponder responder_;
    HttpObserver observer_;
};

// The request line's method and path out of a request head; false when it
// is not a request line.
bool ParseRequestLine(const std::string& head, std::string& method, std::string& path);

// A server on a thread of its own: listens at construction, serves until
// destroyed, and keeps every request's head.
class LoopbackHttpServer {
public:
    LoopbackHttpServer(const std::string& address, unsigned short port, HttpResponder responder,
                       ListenOptions options = {false});
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool listening() const;
    std::string error() const;  // why it does not listen, or why it stopped serving
    std::vector<std::string> requests() const;      // the heads, in order
    std::vector<std::string> requestLines() const;  // "GET /keyinfo.xml HTTP/1.1"
    int requestCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace rig
