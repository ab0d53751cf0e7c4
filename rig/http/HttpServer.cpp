#include <winsock2.h>
#include <ws2tcpip.h>

#include "rig/HttpServer.h"

#include <algorithm>
#include <utility>

#include "BodySource.h"
#include "SocketOwner.h"
#include "SystemText.h"

namespace rig {
namespace {

constexpr std::size_t kLongestHead = 64 * 1024;
constexpr DWORD kSocketTimeoutMs = 5000;
// Out of sockets or buffers for now: the waiting connection is taken again
// after a pause rather than in a busy loop.
constexpr DWORD kPauseWhenShortOfSocketsMs = 50;
// Wine now and then leaves the accept event unsignalled for a connection
// that arrived while the ones before it were being accepted, and the
// connection would wait for ever: the listener is asked this often anyway.
constexpr DWORD kAcceptPollMs = 100;
// The longest a connection's end waits for its reply's event.
constexpr DWORD kLongestHeldEndMs = 60000;
constexpr char kUnreadableFileBody[] = "the document cannot be read\n";

struct StatusText {
    int status;
    const char* text;
};
const StatusText kStatusTexts[] = {
    {200, "OK"}, {400, "Bad Request"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {500, "Internal Server Error"},
};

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

// How the accept loop takes a failed accept().
enum class AcceptFailure {
    NoneWaiting,    // WSAEWOULDBLOCK: every waiting connection was taken
    PeerGaveUp,     // the connection was reset or aborted before it was taken
    ShortOfSockets, // no socket or buffer for now
    Fatal,          // the listener itself is broken
};
struct AcceptError {
    int code;
    AcceptFailure failure;
};
const AcceptError kAcceptErrors[] = {
    {WSAEWOULDBLOCK, AcceptFailure::NoneWaiting}, {WSAECONNRESET, AcceptFailure::PeerGaveUp},
    {WSAECONNABORTED, AcceptFailure::PeerGaveUp}, {WSAEINTR, AcceptFailure::PeerGaveUp},
    // Wine's accept() of a connection reset while it waited.
    {WSAENOTCONN, AcceptFailure::PeerGaveUp},
    {WSAEMFILE, AcceptFailure::ShortOfSockets},   {WSAENOBUFS, AcceptFailure::ShortOfSockets},
};

AcceptFailure ClassifyAcceptError(int code) {
    for (const AcceptError& e : kAcceptErrors) {
        if (e.code == code) return e.failure;
    }
    return AcceptFailure::Fatal;
}

const char* ReasonFor(int status) {
    for (const StatusText& s : kStatusTexts) {
        if (s.status == status) return s.text;
    }
    return "Status";
}

std::string SocketError(int code) {
    const char* fallback = rig::kUnknownSystemError;
    for (const SocketErrorText& known : kSocketErrorTexts) {
        if (known.code == code) fallback = known.text;
    }
    return rig::SystemError(static_cast<DWORD>(code), {}, fallback);
}

bool HeadComplete(const std::string& head) {
    return head.find("\r\n\r\n") != std::string::npos || head.find("\n\n") != std::string::npos;
}

// Reads until the end of the request head, a timeout, or too much.
std::string ReadHead(SOCKET client) {
    std::string head;
    char chunk[2048];
    while (!HeadComplete(head) && head.size() < kLongestHead) {
        const int got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        head.append(chunk, static_cast<std::size_t>(got));
    }
    return head;
}

bool SendAll(SOCKET client, const char* bytes, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const int n = ::send(client, bytes + sent, static_cast<int>(std::min<std::size_t>(size - sent, 1 << 20)), 0);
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

std::string StatusHead(const HttpReply& reply, long long bodySize) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonFor(reply.status) + "\r\n";
    if (!reply.contentType.empty()) head += "Content-Type: " + reply.contentType + "\r\n";
    for (const std::string& header : reply.headers) head += header + "\r\n";
    const long long declared = reply.declaredLength >= 0 ? reply.declaredLength : bodySize;
    return head + "Content-Length: " + std::to_string(declared) + "\r\nConnection: close\r\n\r\n";
}

// Sends the reply's bytes; the head travels with the body's first piece,
// so that no answer waits on a delayed acknowledgement between the two.
bool SendReply(SOCKET client, const HttpReply& reply, BodySource& body) {
    std::string piece;
    if (reply.kind == HttpReply::Kind::Nothing) return true;
    if (reply.kind == HttpReply::Kind::Answer) piece = StatusHead(reply, body.size());
    const bool withBody = !(reply.kind == HttpReply::Kind::Answer && reply.headOnly);
    do {
        if (withBody) body.append(piece);
        if (!piece.empty() && !SendAll(client, piece.data(), piece.size())) return false;
        piece.clear();
    } while (withBody && !body.done());
    return !body.failed();
}

void EndConnection(SOCKET client, HttpReply::End end) {
    if (end == HttpReply::End::Reset) {
        const linger abort = {1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    } else {
        // The request head was read whole, so nothing unread turns the
        // close into a reset.
        ::shutdown(client, SD_SEND);
    }
}

}  // namespace

struct HttpServer::State {
    rig::WinsockLibrary winsock;
    rig::UniqueSocket listener;
    rig::UniqueSocketEvent acceptEvent;
};

bool ParseRequestLine(const std::string& head, std::string& method, std::string& path) {
    const std::string::size_type end = head.find_first_of("\r\n");
    const std::string line = head.substr(0, end);
    const std::string::size_type first = line.find(' ');
    const std::string::size_type second = first == std::string::npos ? first : line.find(' ', first + 1);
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
    const std::string::size_type query = path.find('?');
    if (query != std::string::npos) path.erase(query);
    return !method.empty() && !path.empty();
}

HttpServer::HttpServer(HttpResponder responder, HttpObserver observer)
    : state_(std::make_unique<State>()), responder_(std::move(responder)), observer_(std::move(observer)) {}

HttpServer::~HttpServer() = default;

ServerStatus HttpServer::listen(const std::string& address, unsigned short port, ListenOptions options) {
    ServerStatus result;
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
    const BOOL yes = TRUE;
    ::setsockopt(state_->listener.get(), SOL_SOCKET, options.exclusive ? SO_EXCLUSIVEADDRUSE : SO_REUSEADDR,
                 reinterpret_cast<const char*>(&yes), sizeof yes);
    if (::bind(state_->listener.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(state_->listener.get(), SOMAXCONN) != 0) {
        result.error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                       SocketError(::WSAGetLastError());
        state_->listener.reset();
        return result;
    }
    state_->acceptEvent.reset(::WSACreateEvent());
    if (!state_->acceptEvent ||
        ::WSAEventSelect(state_->listener.get(), state_->acceptEvent.get(), FD_ACCEPT) != 0) {
        result.error = "cannot wait for connections: " + SocketError(::WSAGetLastError());
        state_->listener.reset();
        return result;
    }
    result.ok = true;
    return result;
}

ServerStatus HttpServer::serve(HANDLE stop) {
    ServerStatus status;
    for (;;) {
        // Once a reply stopped the listening, only the stop event is left.
        const HANDLE events[2] = {stop, state_->acceptEvent.get()};
        const DWORD count = state_->listener ? 2 : 1;
        const DWORD which = ::WaitForMultipleObjects(count, events, FALSE, kAcceptPollMs);
        if (which == WAIT_OBJECT_0) {
            status.ok = true;
            return status;
        }
        if (which != WAIT_OBJECT_0 + 1 && which != WAIT_TIMEOUT) {
            status.error = "waiting for connections failed: " + SocketError(static_cast<int>(::GetLastError()));
            return status;
        }
        if (which == WAIT_OBJECT_0 + 1) ::WSAResetEvent(state_->acceptEvent.get());
        for (;;) {
            const Accepted accepted = acceptOne(status);
            if (accepted == Accepted::Failed) return status;
            if (accepted == Accepted::NoneWaiting) break;
            if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
                status.ok = true;
                return status;
            }
        }
    }
}

HttpServer::Accepted HttpServer::acceptOne(ServerStatus& status) {
    if (!state_->listener) return Accepted::NoneWaiting;
    sockaddr_in peer = {};
    int peerLength = sizeof peer;
    rig::UniqueSocket client(::accept(state_->listener.get(), reinterpret_cast<sockaddr*>(&peer), &peerLength));
    if (!client) {
        const int code = ::WSAGetLastError();
        switch (ClassifyAcceptError(code)) {
            case AcceptFailure::NoneWaiting:
                return Accepted::NoneWaiting;
            case AcceptFailure::PeerGaveUp:
                return Accepted::One;
            case AcceptFailure::ShortOfSockets:
                ::Sleep(kPauseWhenShortOfSocketsMs);
                return Accepted::One;
            case AcceptFailure::Fatal:
                status.error = "accepting connections failed: " + SocketError(code);
                return Accepted::Failed;
        }
    }
    // An accepted socket inherits the event selection; it is served
    // blocking, with timeouts.
    ::WSAEventSelect(client.get(), nullptr, 0);
    u_long blocking = 0;
    ::ioctlsocket(client.get(), FIONBIO, &blocking);
    handle(client.get(), PeerText(peer));
    return Accepted::One;
}

void HttpServer::handle(unsigned long long socketValue, std::string peer) {
    const SOCKET client = static_cast<SOCKET>(socketValue);
    const DWORD timeout = kSocketTimeoutMs;
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    HttpRequest request;
    request.head = ReadHead(client);
    request.peer = std::move(peer);
    if (!ParseRequestLine(request.head, request.method, request.path)) {
        request.method.clear();
        request.path.clear();
    }
    HttpReply reply = responder_(request);
    // Closed before a byte of the answer goes out: once the peer has read
    // it, a connection it makes next is refused, never queued.
    if (reply.stopListening) {
        state_->listener.reset();
        state_->acceptEvent.reset();
    }
    if (reply.pauseMilliseconds != 0) ::Sleep(reply.pauseMilliseconds);
    HttpOutcome outcome;
    BodySource body(reply);
    if (!body.opened()) {
        outcome.unreadableFile = reply.file;
        HttpReply refusal = Answer(kUnreadableFileBody, 500, "text/plain");
        refusal.headers = reply.headers;
        refusal.headOnly = reply.headOnly;
        reply = std::move(refusal);
        body = BodySource(reply);
    }
    outcome.whole = SendReply(client, reply, body);
    outcome.status = reply.kind == HttpReply::Kind::Answer ? reply.status : 0;
    outcome.bodySize = body.size();
    if (reply.endOnceSet != nullptr) ::WaitForSingleObject(reply.endOnceSet, kLongestHeldEndMs);
    if (reply.pauseBeforeEndMilliseconds != 0) ::Sleep(reply.pauseBeforeEndMilliseconds);
    EndConnection(client, reply.end);
    if (observer_) observer_(request, outcome);
}

}  // namespace rig
