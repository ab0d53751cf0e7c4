#include <winsock2.h>
#include <ws2tcpip.h>

#include "ServerProbe.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "BoundedWait.h"
#include "SocketOwner.h"
#include "SystemText.h"
#include "tessary.h"

namespace diag {
namespace {

using Clock = std::chrono::steady_clock;

// What is left of the wait, for select().
timeval Remaining(Clock::time_point end) {
    const long long ms = std::max<long long>(0, -MillisecondsSince(end));
    timeval left;
    left.tv_sec = static_cast<long>(ms / 1000);
    left.tv_usec = static_cast<long>((ms % 1000) * 1000);
    return left;
}

void Fail(ServerProbe& probe, int error) {
    probe.outcome = error == WSAECONNREFUSED ? ProbeOutcome::Refused : ProbeOutcome::Failed;
    probe.error = error;
    probe.systemText = rig::SystemMessage(static_cast<DWORD>(error));
}

// A connection without blocking, waited for until `end`; false, with the
// outcome noted, when it was not made.
bool Connect(SOCKET s, const addrinfo& address, Clock::time_point end, ServerProbe& probe) {
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    if (::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return true;
    if (::WSAGetLastError() != WSAEWOULDBLOCK) {
        Fail(probe, ::WSAGetLastError());
        return false;
    }
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval left = Remaining(end);
    if (::select(0, nullptr, &writable, &failed, &left) == 0) {
        probe.outcome = ProbeOutcome::NoConnection;
        return false;
    }
    int error = 0;
    int size = sizeof error;
    ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    if (error != 0 || FD_ISSET(s, &failed)) {
        Fail(probe, error != 0 ? error : WSAECONNREFUSED);
        return false;
    }
    return true;
}

bool StartsWithNoCase(const std::string& text, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i] != '\0'; ++i) {
        if (at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    }
    return true;
}

// The value of the head's first header `name` (lower case, with its ":"),
// without the blanks around it; empty when there is none.
std::optional<std::string> HeaderValue(const std::string& head, const char* name) {
    const std::size_t length = std::char_traits<char>::length(name);
    for (std::size_t line = head.find("\r\n"); line != std::string::npos; line = head.find("\r\n", line + 2)) {
        if (!StartsWithNoCase(head, line + 2, name)) continue;
        const std::size_t begin = head.find_first_not_of(" \t", line + 2 + length);
        const std::size_t end = head.find("\r\n", line + 2);
        if (begin == std::string::npos || begin >= end) return std::string();
        std::string value = head.substr(begin, end - begin);
        value.erase(value.find_last_not_of(" \t") + 1);
        return value;
    }
    return std::nullopt;
}

// The status line's code and the Content-Length and Location headers of an
// answer's head.
void ReadHead(const std::string& head, ServerProbe& probe) {
    if (StartsWithNoCase(head, 0, "http/") && head.find(' ') != std::string::npos) {
        probe.status = static_cast<int>(std::strtol(head.c_str() + head.find(' ') + 1, nullptr, 10));
    }
    const std::optional<std::string> length = HeaderValue(head, "content-length:");
    if (length && !length->empty() && (*length)[0] >= '0' && (*length)[0] <= '9') {
        probe.contentLength = std::strtoll(length->c_str(), nullptr, 10);
    }
    probe.location = HeaderValue(head, "location:").value_or(std::string());
}

// A head needs a few hundred bytes; one that runs on past this is no key
// server's, and the look reads no further.
constexpr std::size_t kLongestHead = 16384;
// The module stores no more than its cap: the look reads at most that much
// of a body, so that a server that never stops costs the look no more.
constexpr long long kMostAnswerBytes = TESSARY_LARGEST_KEY_DOCUMENT + static_cast<long long>(kLongestHead);

// Whether the socket has bytes before `end`; a server that keeps sending
// keeps the socket readable, so the clock is compared on every read.
bool ReadableBefore(SOCKET s, Clock::time_point end) {
    if (Clock::now() >= end) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval left = Remaining(end);
    return ::select(0, &readable, nullptr, nullptr, &left) > 0;
}

// Where the look stops reading an answer that has not ended: its head ran
// past kLongestHead, or the answer past kMostAnswerBytes.
bool Endless(const std::string& head, const ServerProbe& probe) {
    if (head.size() >= kLongestHead && head.find("\r\n\r\n") == std::string::npos) return true;
    return probe.bytes >= kMostAnswerBytes;
}

// Reads the answer to a request for the document until it ends, until
// `end`, or until it runs past what the look reads of an answer.
void ReadAnswer(SOCKET s, const std::string& host, ProbeRequest asked, Clock::time_point end, ServerProbe& probe) {
    const std::string request = std::string(asked == ProbeRequest::Head ? "HEAD /" : "GET /") + TESSARY_KEY_DOCUMENT +
                                " HTTP/1.0\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    std::string head;
    ::send(s, request.data(), static_cast<int>(request.size()), 0);
    const Clock::time_point reading = Clock::now();
    // Large reads: a body of many mebibytes takes a few of them.
    std::vector<char> chunk(65536);
    probe.outcome = ProbeOutcome::Silent;
    while (ReadableBefore(s, end)) {
        const int got = ::recv(s, chunk.data(), static_cast<int>(chunk.size()), 0);
        if (got == 0) {
            probe.outcome = ProbeOutcome::Answered;
            break;
        }
        if (got < 0) {
            if (::WSAGetLastError() == WSAEWOULDBLOCK) continue;
            Fail(probe, ::WSAGetLastError());
            break;
        }
        probe.bytes += got;
        probe.outcome = ProbeOutcome::Slow;
        if (head.size() < kLongestHead) head.append(chunk.data(), std::min<std::size_t>(got, kLongestHead - head.size()));
        // The head alone was asked for: a server that sends more is not waited for.
        if (asked == ProbeRequest::Head && head.find("\r\n\r\n") != std::string::npos) {
            probe.outcome = ProbeOutcome::Answered;
            break;
        }
        if (Endless(head, probe)) {
            probe.outcome = head.find("\r\n\r\n") == std::string::npos ? ProbeOutcome::HeadTooLong
                                                                          : ProbeOutcome::TooLong;
            break;
        }
    }
    probe.readingMs = MillisecondsSince(reading);
    const std::size_t headEnd = head.find("\r\n\r\n");
    if (headEnd != std::string::npos) ReadHead(head.substr(0, headEnd + 2), probe);
}

}  // namespace

std::string SlownessText(const ServerProbe& probe) {
    const long long tenths = (probe.readingMs + 50) / 100;
    return std::to_string(probe.bytes) + " bytes in " + std::to_string(tenths / 10) + "." +
           std::to_string(tenths % 10) + " s";
}

std::string EndlessText(const ServerProbe& probe) {
    if (probe.outcome == ProbeOutcome::HeadTooLong) {
        return "its answer's head runs on past " + std::to_string(kLongestHead) + " bytes without its end";
    }
    return "its answer runs on past " + std::to_string(probe.bytes) + " bytes, more than the module stores (" +
           std::to_string(TESSARY_LARGEST_KEY_DOCUMENT) + ")";
}

// The lookup on its thread; a named type for the reason CallDetails is one
// (a lambda's type name holds the checkout's path).
struct LookUp {
    std::string host;
    HostLookup operator()() const { return LookUpHost(host); }
};

ServerProbe ProbeServer(const std::string& host, int port, std::chrono::milliseconds wait, ProbeRequest request) {
    const Clock::time_point end = Clock::now() + wait;
    ServerProbe probe;
    // The system's lookup takes no limit: it runs on a thread of its own.
    const Pending<HostLookup> lookup(LookUp{host});
    const std::optional<HostLookup> looked = lookup.waitFor(wait);
    if (!looked) {
        probe.outcome = ProbeOutcome::ResolverSilent;
        return probe;
    }
    probe.lookup = *looked;
    if (!probe.lookup.resolved) {
        probe.outcome = ProbeOutcome::Unresolved;
        return probe;
    }
    const rig::WinsockLibrary winsock;
    addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    rig::UniqueAddressList address;
    const std::string service = std::to_string(port);
    if (!winsock.started() || probe.lookup.addresses.empty() ||
        ::getaddrinfo(probe.lookup.addresses.front().c_str(), service.c_str(), &hints, address.put()) != 0) {
        Fail(probe, ::WSAGetLastError());
        return probe;
    }
    const rig::UniqueSocket s(::socket(address.get()->ai_family, SOCK_STREAM, IPPROTO_TCP));
    if (!s) {
        Fail(probe, ::WSAGetLastError());
        return probe;
    }
    if (Connect(s.get(), *address.get(), end, probe)) ReadAnswer(s.get(), host, request, end, probe);
    return probe;
}

}  // namespace diag
