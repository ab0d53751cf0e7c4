// The simulated web status port: answers GET (and HEAD) for "/" and
// "/keyinfo.xml", one connection at a time, each closed after its answer,
// and logs every request. Runs until the stop event is set.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace sim {

struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
};

// What to answer for a path ("/", "/keyinfo.xml", ...).
using Responder = std::function<Answer(const std::string& path)>;
using RequestLog = std::function<void(const std::string& line)>;

struct ListenResult {
    bool ok = false;
    std::string error;
};

class HttpServer {
public:
    HttpServer(Responder responder, RequestLog log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; the address is a dotted IPv4 address.
    ListenResult listen(const std::string& address, unsigned short port);
    // Serves until `stop` is set; false when waiting failed.
    bool serve(HANDLE stop);

private:
    struct State;
    void handle(unsigned long long client, const std::string& peer);
    State* state_;
    Responder responder_;
    RequestLog log_;
};

// The request line's method and path, from the head of a request; false
// when it is not a request line.
bool ParseRequestLine(const std::string& head, std::string& method, std::string& path);
// The whole answer as sent: status line, headers, and (unless `head`) body.
std::string FormatAnswer(const Answer& answer, bool head);

}  // namespace sim
