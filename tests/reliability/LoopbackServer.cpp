/*
 * Runs a small HTTP server on a thread of its own. The constructor binds and listens, then starts
 * serve(), which accepts one connection at a time, reads the request head, passes the path to the
 * responder and closes as the Connection asks. The destructor sets the stop flag, closes the
 * listener to end the accept and joins the thread, so a responder must return before destruction
 * can finish.
 */
#include "LoopbackServer.h"

#include <gtest/gtest.h>
#include <ws2tcpip.h>

namespace reliability {
namespace {

struct WinsockStart {
    WinsockStart() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockStart() { ::WSACleanup(); }
};

// The request head, up to its blank line; the path out of its first line.
std::string ReadPath(SOCKET s) {
    std::string head;
    char chunk[1024];
    // The head may come in several pieces, so the blank line is searched for in all that has
    // arrived. Reading also stops once 65536 bytes are reached.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int n = ::recv(s, chunk, sizeof chunk, 0);
        if (n <= 0) return {};
        head.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t start = head.find(' ');
    if (start == std::string::npos) return {};
    const std::size_t end = head.find(' ', start + 1);
    // For "GET /keyinfo.xml HTTP/1.1" the spaces are at 3 and 16, giving the 12 characters from 4
    // on. Without a second space the rest of the head is taken.
    return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

}  // namespace

bool Connection::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may accept only part of the data, so the loop goes on from what was taken.
        const int n = ::send(socket_, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string HttpAnswer(const std::string& body, const char* status) {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

LoopbackServer::LoopbackServer(const char* address, unsigned short port, Responder responder)
    : responder_(std::move(responder)) {
    // Started once, by the first server, and cleaned up at process exit, so it outlasts servers
    // that come and go.
    static WinsockStart winsock;
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) return;
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = ::htons(port);
    ::inet_pton(AF_INET, address, &at.sin_addr);
    BOOL yes = TRUE;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 8) != 0) {
        ::closesocket(listener_);
        listener_ = INVALID_SOCKET;
        return;
    }
    // Started last, when the listener is ready; after a failed bind there is no thread, and the
    // destructor's joinable test covers that.
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);  // ends the accept
    if (thread_.joinable()) thread_.join();
}

std::vector<std::shared_ptr<LoopbackServer>> ServeBothPorts(const char* address, const Responder& responder) {
    std::vector<std::shared_ptr<LoopbackServer>> servers;
    for (unsigned short port : {6002, 7002}) {
        servers.push_back(std::make_shared<LoopbackServer>(address, port, responder));
        EXPECT_TRUE(servers.back()->listening()) << address << ":" << port << " could not be bound";
    }
    return servers;
}

void LoopbackServer::serve() {
    for (;;) {
        SOCKET s = ::accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        if (stopping_) {
            ::closesocket(s);
            return;
        }
        const std::string path = ReadPath(s);
        // Counted before the responder runs, and also when no path could be read and nothing is
        // answered.
        ++requests_;
        Connection connection(s);
        if (!path.empty()) responder_(connection, path);
        if (connection.resetRequested()) {
            // Lingering with a timeout of zero makes closesocket drop unsent data and send a
            // reset.
            linger abort = {1, 0};
            ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
        } else {
            // Orderly close: what was sent still arrives. The request head has
            // been read whole, so nothing unread turns the close into a reset.
            ::shutdown(s, SD_SEND);
        }
        ::closesocket(s);
    }
}

}  // namespace reliability
