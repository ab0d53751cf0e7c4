#include "LoopbackServer.h"

#include <ws2tcpip.h>

#include <chrono>
#include <cstdio>

namespace testing_support {
namespace {

constexpr int kPollMilliseconds = 20;
constexpr DWORD kReceiveTimeoutMilliseconds = 5000;
constexpr std::size_t kLongestHead = 16384;
// A reset sent at once may reach WinINet as an empty answer; after a pause
// it is seen as what it is.
constexpr auto kPauseBeforeReset = std::chrono::milliseconds(300);

struct WinsockStart {
    WinsockStart() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockStart() { ::WSACleanup(); }
};

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

void SendAll(SOCKET connection, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = ::send(connection, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Reads up to the blank line that ends the request head.
std::string ReceiveHead(SOCKET connection) {
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kLongestHead) {
        const int n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

std::string FirstLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

void Reply(SOCKET connection, const HttpReply& reply) {
    switch (reply.kind) {
        case HttpReply::Kind::Answer: {
            const long long declared =
                reply.declaredLength >= 0 ? reply.declaredLength : static_cast<long long>(reply.body.size());
            char head[256];
            std::snprintf(head, sizeof head, "HTTP/1.1 %d %s\r\nContent-Type: text/xml\r\nContent-Length: %lld\r\n"
                                             "Connection: close\r\n\r\n",
                          reply.status, Reason(reply.status), declared);
            SendAll(connection, head + reply.body);
            ::shutdown(connection, SD_SEND);
            break;
        }
        case HttpReply::Kind::Garbage:
            SendAll(connection, reply.body);
            ::shutdown(connection, SD_SEND);
            break;
        case HttpReply::Kind::Close:
            ::shutdown(connection, SD_SEND);
            break;
        case HttpReply::Kind::Reset: {
            std::this_thread::sleep_for(kPauseBeforeReset);
            const linger abort = {1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
            break;
        }
    }
}

}  // namespace

HttpReply Answer(std::string body, int status) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

HttpReply AnswerLongerThanDeclared(std::string body, long long declaredLength) {
    HttpReply reply = Answer(std::move(body));
    reply.declaredLength = declaredLength;
    return reply;
}

HttpReply Garbage(std::string bytes) {
    HttpReply reply;
    reply.kind = HttpReply::Kind::Garbage;
    reply.body = std::move(bytes);
    return reply;
}

HttpReply CloseWithoutAnswer() {
    HttpReply reply;
    reply.kind = HttpReply::Kind::Close;
    return reply;
}

HttpReply ResetWithoutAnswer() {
    HttpReply reply;
    reply.kind = HttpReply::Kind::Reset;
    return reply;
}

LoopbackServer::LoopbackServer(const std::string& address, unsigned short port, HttpRoutes routes)
    : routes_(std::move(routes)) {
    static WinsockStart winsock;
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return;
    // A run repeated at once finds the last run's connections in TIME_WAIT.
    const BOOL reuse = TRUE;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = ::htons(port);
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        ::closesocket(listener);
        return;
    }
    listener_ = listener;
    thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    StopListening();
}

void LoopbackServer::StopListening() {
    const SOCKET listener = listener_.exchange(INVALID_SOCKET);
    if (listener != INVALID_SOCKET) ::closesocket(listener);
}

void LoopbackServer::Serve() {
    while (!stopping_) {
        const SOCKET listener = listener_;
        if (listener == INVALID_SOCKET) return;
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        timeval wait = {0, kPollMilliseconds * 1000};
        if (::select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
        const SOCKET connection = ::accept(listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET) continue;
        ServeConnection(connection);
    }
}

void LoopbackServer::ServeConnection(SOCKET connection) {
    const DWORD timeout = kReceiveTimeoutMilliseconds;
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    const std::string head = ReceiveHead(connection);
    {
        const std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(head);
    }
    const bool root = FirstLine(head).rfind("GET / ", 0) == 0;
    Reply(connection, RouteFor(head));
    ::closesocket(connection);
    if (root && routes_.stopListeningAfterRoot) StopListening();
}

const HttpReply& LoopbackServer::RouteFor(const std::string& head) const {
    static const HttpReply notFound = Answer("<html>not found</html>", 404);
    const std::string line = FirstLine(head);
    if (line.rfind("GET / ", 0) == 0) return routes_.root;
    if (line.rfind("GET /keyinfo.xml ", 0) == 0) return routes_.document;
    return notFound;
}

std::vector<std::string> LoopbackServer::requests() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::vector<std::string> LoopbackServer::requestLines() const {
    std::vector<std::string> lines;
    for (const std::string& head : requests()) lines.push_back(FirstLine(head));
    return lines;
}

}  // namespace testing_support
