/*
 * Answers HTTP requests on one thread, one client after another. listen() sets up the listening
 * socket and its accept event, and serve() waits on that event, so serve() needs a listen() that
 * returned ok. For each accepted connection handle() reads the head, parses the request line,
 * takes an answer from the responder, sends it and logs it. The responder and the log run on the
 * thread that called serve(), so a slow callback or client holds up those waiting behind it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "HttpServer.h"

#include <cstdio>
#include <utility>

#include "Socket.h"

namespace sim {
namespace {

constexpr std::size_t kLongestHead = 16 * 1024;
// Applies to a single recv or send call, not to a request as a whole.
constexpr DWORD kSocketTimeoutMs = 5000;

struct StatusText {
    int status;
    const char* text;
};
const StatusText kStatusTexts[] = {
    {200, "OK"}, {400, "Bad Request"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {500, "Internal Server Error"},
};

// What a 405 answer allows instead.
constexpr char kAllowedMethods[] = "GET, HEAD";

// Windows' own texts for the errors of listening, where the system at hand
// has none (Wine has no text for these two).
struct SocketErrorText {
    int code;
    const char* text;
};
const SocketErrorText kSocketErrorTexts[] = {
    {WSAEADDRINUSE, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {WSAEADDRNOTAVAIL, "The requested address is not valid in its context."},
};

// A status without an entry still gets a reason, so the status line keeps its three parts.
const char* ReasonFor(int status) {
    for (const StatusText& s : kStatusTexts) {
        if (s.status == status) return s.text;
    }
    return "Unknown";
}

// Reads until the end of the request head, a timeout, or too much.
std::string ReadHead(SOCKET client) {
    std::string head;
    char chunk[2048];
    // The size is tested before a read, not after, so the head can pass the limit by less than one
    // chunk: at 16383 bytes up to 2048 more are still appended.
    while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos &&
           head.size() < kLongestHead) {
        const int got = ::recv(client, chunk, sizeof chunk, 0);
        // Zero means the peer closed its side, a negative value an error or a timeout. What has
        // arrived is returned either way, and a head cut off after a whole request line can still
        // be answered.
        if (got <= 0) break;
        head.append(chunk, static_cast<std::size_t>(got));
    }
    return head;
}

bool SendAll(SOCKET client, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may accept only part of the bytes, so the loop goes on from where the last call
        // stopped.
        const int n = ::send(client, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string PeerText(const sockaddr_in& peer) {
    char address[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, const_cast<in_addr*>(&peer.sin_addr), address, sizeof address);
    return std::string(address) + ":" + std::to_string(ntohs(peer.sin_port));
}

std::string SocketError(int code) {
    // The system allocates this buffer, so it is copied and then released with LocalFree. The
    // pointer stays null when the code has no text.
    char* text = nullptr;
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text != nullptr ? text : "";
    if (text != nullptr) ::LocalFree(text);
    for (const SocketErrorText& known : kSocketErrorTexts) {
        // The system's own text wins; the table is used only while the message is still empty.
        if (message.empty() && known.code == code) message = known.text;
    }
    // The last resort before the number is added. The loop that follows strips the line break that
    // system messages end with, so the result fits into a longer line.
    if (message.empty()) message = "unknown error";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

}  // namespace

// Defined here so that the header needs no Winsock types. winsock comes first and is therefore
// constructed before the listener and the event.
struct HttpServer::State {
    WinsockLibrary winsock;
    UniqueSocket listener;
    UniqueSocketEvent acceptEvent;
};

bool ParseRequestLine(const std::string& head, std::string& method, std::string& path) {
    const std::string::size_type end = head.find_first_of("\r\n");
    const std::string line = head.substr(0, end);
    const std::string::size_type first = line.find(' ');
    const std::string::size_type second = first == std::string::npos ? first : line.find(' ', first + 1);
    // second + 1 is at most the length of the line, which compare accepts: a line that ends in its
    // second space compares an empty rest and is refused.
    if (first == std::string::npos || second == std::string::npos || line.compare(second + 1, 5, "HTTP/") != 0)
        return false;
    method = line.substr(0, first);
    path = line.substr(first + 1, second - first - 1);
    // An absolute address (a proxy's form) names the same path.
    const std::string::size_type scheme = path.find("://");
    if (scheme != std::string::npos) {
        const std::string::size_type slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    // The responder gets the path without its query. A target such as "?b=1" leaves nothing and is
    // refused.
    const std::string::size_type query = path.find('?');
    if (query != std::string::npos) path.erase(query);
    return !method.empty() && !path.empty();
}

std::string FormatAnswer(const Answer& answer, bool head) {
    std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonFor(answer.status) + "\r\n";
    if (!answer.contentType.empty()) text += "Content-Type: " + answer.contentType + "\r\n";
    if (answer.status == 405) text += std::string("Allow: ") + kAllowedMethods + "\r\n";
    // The length is that of the body even when only the head is sent, so HEAD reports the same
    // size as GET.
    text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    text += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    if (!head) text += answer.body;
    return text;
}

HttpServer::HttpServer(Responder responder, RequestLog log)
    : state_(std::make_unique<State>()), responder_(std::move(responder)), log_(std::move(log)) {}

HttpServer::~HttpServer() = default;

// Each failing step returns at once with its own error text; ok turns true only after the last
// step.
ListenResult HttpServer::listen(const std::string& address, unsigned short port) {
    ListenResult result;
    if (!state_->winsock.started()) {
        result.error = "Winsock cannot be started";
        return result;
    }
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        result.error = "\"" + address + "\" is not an IPv4 address";
        return result;
    }
    state_->listener.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!state_->listener) {
        result.error = "no socket: " + SocketError(::WSAGetLastError());
        return result;
    }
    // Another server on the same port is an error, never a shared port.
    BOOL exclusive = TRUE;
    ::setsockopt(state_->listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    // listen runs only when bind succeeded, so a single error branch serves both calls.
    if (::bind(state_->listener.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(state_->listener.get(), SOMAXCONN) != 0) {
        result.error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                       SocketError(::WSAGetLastError());
        return result;
    }
    state_->acceptEvent.reset(::WSACreateEvent());
    // WSAEventSelect also makes the listener non-blocking. serve() depends on that: its accept
    // loop ends when accept finds nobody waiting, where a blocking accept would hang and miss the
    // stop event.
    if (!state_->acceptEvent ||
        ::WSAEventSelect(state_->listener.get(), state_->acceptEvent.get(), FD_ACCEPT) != 0) {
        result.error = "cannot wait for connections: " + SocketError(::WSAGetLastError());
        return result;
    }
    result.ok = true;
    return result;
}

bool HttpServer::serve(HANDLE stop) {
    // The stop event comes first because the wait reports the lowest signalled index: when both
    // are set, stopping wins.
    const HANDLE events[2] = {stop, state_->acceptEvent.get()};
    for (;;) {
        const DWORD which = ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0) return true;
        if (which != WAIT_OBJECT_0 + 1) return false;
        ::WSAResetEvent(state_->acceptEvent.get());
        // One signal can stand for several connections, so all that wait are taken. The event is
        // reset before the first accept; resetting it afterwards could lose a connection that
        // arrived in between.
        for (;;) {
            sockaddr_in peer = {};
            int peerLength = sizeof peer;
            UniqueSocket client(::accept(state_->listener.get(), reinterpret_cast<sockaddr*>(&peer), &peerLength));
            if (!client) break;  // WSAEWOULDBLOCK: no more waiting
            // An accepted socket inherits the event selection; it is served
            // blocking, with timeouts.
            ::WSAEventSelect(client.get(), nullptr, 0);
            // Zero switches non-blocking mode off. This works only once the event selection is
            // cleared, since Winsock refuses it while a selection is active.
            u_long blocking = 0;
            ::ioctlsocket(client.get(), FIONBIO, &blocking);
            handle(client.get(), PeerText(peer));
            // Looked at after each client, so a steady run of connections cannot put off the stop;
            // the request in hand is finished first.
            if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return true;
        }
    }
}

// Uses the socket without owning it: the UniqueSocket in serve() closes it after this returns.
void HttpServer::handle(unsigned long long socketValue, const std::string& peer) {
    const SOCKET client = static_cast<SOCKET>(socketValue);
    const DWORD timeout = kSocketTimeoutMs;
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    const std::string head = ReadHead(client);
    std::string method;
    std::string path;
    Answer answer;
    // Stays false for the 400 and 405 answers, which therefore carry their body, even when the
    // head could not be parsed.
    bool headOnly = false;
    if (!ParseRequestLine(head, method, path)) {
        // The dashes replace whatever the parser left behind, so a log line keeps the same number
        // of fields.
        answer = {400, "text/plain", "bad request\n"};
        method = "-";
        path = "-";
    } else if (method != "GET" && method != "HEAD") {
        answer = {405, "text/plain", "only GET and HEAD\n"};
    } else {
        headOnly = method == "HEAD";
        // HEAD asks the responder as well, because the headers need the real status, type and body
        // size.
        answer = responder_(path);
    }
    const bool sent = SendAll(client, FormatAnswer(answer, headOnly));
    ::shutdown(client, SD_SEND);
    // The log may be empty. The size logged is the body's, also for HEAD, where the body itself is
    // not sent.
    if (log_) {
        log_(peer + " " + method + " " + path + " " + std::to_string(answer.status) + " " +
             std::to_string(answer.body.size()) + (sent ? "" : " (not sent whole)"));
    }
}

}  // namespace sim
