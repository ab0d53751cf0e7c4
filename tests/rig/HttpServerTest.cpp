// The rig's loopback HTTP server as its users rely on it: answers as told,
// bodies streamed whole, misbehaviour exactly as asked, and an accept loop
// that keeps serving after a connection given up. A raw Winsock client on
// 127.0.10.x reads what goes over the wire.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScopedTempDir.h"
#include "rig/HttpServer.h"

namespace {

// The servers here share this one port, so each wire case and each server test binds a loopback
// address of its own. Reusing an address in a new test could make its listen collide with
// another's.
constexpr unsigned short kPort = 6002;
constexpr DWORD kLimitMs = 30000;  // for what a test waits on; it comes in milliseconds

struct Winsock {
    Winsock() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { ::WSACleanup(); }
};

struct Received {
    bool connected = false;
    std::string bytes;
    // Stays 0 after an orderly close, because recv then returns 0 and not an error; a reset or a
    // timeout leaves its Winsock code here.
    int error = 0;  // of the last recv, when it failed
};

SOCKET Connect(const char* address) {
    // A function-local static starts Winsock once, on the first call, even when two threads arrive
    // together, and keeps it up until the process ends. The first call has to come before any
    // other socket function on that path.
    static Winsock winsock;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(kPort);
    ::inet_pton(AF_INET, address, &at.sin_addr);
    // Winsock takes this option as a DWORD of milliseconds. A server that goes silent makes recv
    // fail after ten seconds, so a broken test reports an error instead of hanging.
    const DWORD timeout = 10000;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        ::closesocket(s);
        // Callers read this value as "nobody is listening"; the socket is closed already, so they
        // must not close it themselves.
        return INVALID_SOCKET;
    }
    return s;
}

constexpr char kRequest[] = "GET /keyinfo.xml HTTP/1.1\r\nHost: x\r\n\r\n";

// Reads into `got` until the server ends the connection or, when `enough`
// is not 0, until that many bytes arrived.
void Read(SOCKET s, Received& got, std::size_t enough = 0) {
    char chunk[16384];
    // The limit is tested between receives only, and a whole chunk is appended, so more than
    // `enough` bytes may arrive. Calling again with the same Received continues where the last
    // call ended.
    while (enough == 0 || got.bytes.size() < enough) {
        const int n = ::recv(s, chunk, sizeof chunk, 0);
        // The error has to be fetched before another Winsock call can replace it. The next line
        // then ends the loop for a failure and for an orderly end alike.
        if (n < 0) got.error = ::WSAGetLastError();
        if (n <= 0) break;
        got.bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

// Sends `request` and reads until the server ends the connection.
Received Exchange(const char* address, const std::string& request = kRequest) {
    Received got;
    const SOCKET s = Connect(address);
    // A refused connection comes back with `connected` still false, which is how a test tells it
    // from a connection that was taken and closed without a byte.
    if (s == INVALID_SOCKET) return got;
    got.connected = true;
    ::send(s, request.data(), static_cast<int>(request.size()), 0);
    Read(s, got);
    ::closesocket(s);
    return got;
}

std::string Body(const Received& r) {
    // Everything after the first blank line counts as body. An answer without one, such as a
    // garbage reply, yields an empty string.
    const std::size_t end = r.bytes.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : r.bytes.substr(end + 4);
}

rig::HttpResponder Always(rig::HttpReply reply) {
    // The reply is captured by value, so the responder does not depend on the caller's object and
    // gives the same answer to each request.
    return [reply](const rig::HttpRequest&) { return reply; };
}

struct WireCase {
    const char* name;
    const char* address;
    rig::HttpReply reply;
    std::string head;  // the answer's head as sent; empty: none
    std::string body;  // what follows it (all that arrives, without a head)
    // Closed demands all bytes and no error. Reset demands WSAECONNRESET and accepts any leading
    // part of the bytes. ResetOrClosed checks only that leading part, because either ending may be
    // seen.
    enum End { Closed, Reset, ResetOrClosed } end;
};

void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

rig::HttpReply HeadOnly(rig::HttpReply reply) {
    reply.headOnly = true;
    return reply;
}

// Declares `size` bytes while holding only `body` in memory; the rest arrives as spaces. With
// "<a/>" and 200000, the client gets 4 bytes of text and 199996 spaces. The empty content type
// leaves that header out of the answer.
rig::HttpReply Padded(std::string body, long long size) {
    rig::HttpReply reply = rig::Answer(std::move(body), 200, "");
    reply.paddedSize = size;
    return reply;
}

rig::HttpReply WithHeader(rig::HttpReply reply, std::string header) {
    reply.headers.push_back(std::move(header));
    return reply;
}

// 196613 bytes: three times 64 KiB and 5 more, so the end does not fall on a 64 KiB boundary. It
// must stay above the table below, whose initialisers read it.
const std::string kPiecesAndABit = std::string(3 * 64 * 1024 + 5, 'k');

const WireCase kWireCases[] = {
    {"Answer", "127.0.10.1", rig::Answer("<KeysInfo/>"),
     "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 11\r\nConnection: close\r\n\r\n", "<KeysInfo/>",
     WireCase::Closed},
    {"StatusAndHeaders", "127.0.10.2", WithHeader(rig::Answer("no\n", 405, "text/plain"), "Allow: GET, HEAD"),
     "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\nAllow: GET, HEAD\r\nContent-Length: 3\r\n"
     "Connection: close\r\n\r\n",
     "no\n", WireCase::Closed},
    {"HeadOnlyDeclaresTheBody", "127.0.10.3", HeadOnly(rig::Answer("12345")),
     "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5\r\nConnection: close\r\n\r\n", "", WireCase::Closed},
    {"LongerThanDeclared", "127.0.10.4", rig::AnswerLongerThanDeclared("abcdef", 2),
     "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2\r\nConnection: close\r\n\r\n", "abcdef", WireCase::Closed},
    {"PaddedBeyondOnePiece", "127.0.10.5", Padded("<a/>", 200000),
     "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n", "<a/>" + std::string(199996, ' '),
     WireCase::Closed},
    {"ManyPiecesFromMemory", "127.0.10.6", rig::Answer(kPiecesAndABit, 200, ""),
     "HTTP/1.1 200 OK\r\nContent-Length: 196613\r\nConnection: close\r\n\r\n", kPiecesAndABit, WireCase::Closed},
    {"Garbage", "127.0.10.7", rig::Garbage("\x01\xffnot http"), "", "\x01\xffnot http", WireCase::Closed},
    {"CloseWithoutAnswer", "127.0.10.8", rig::CloseWithoutAnswer(), "", "", WireCase::Closed},
    {"ResetWithoutAnswer", "127.0.10.9", rig::ResetWithoutAnswer(), "", "", WireCase::Reset},
    {"ResetMidBody", "127.0.10.10", rig::ResetAfter(rig::AnswerLongerThanDeclared("half", 8)),
     "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 8\r\nConnection: close\r\n\r\n", "half", WireCase::ResetOrClosed},
};

class OnTheWire : public testing::TestWithParam<WireCase> {};

TEST_P(OnTheWire, IsWhatTheReplySays) {
    const WireCase& c = GetParam();
    rig::LoopbackHttpServer server(c.address, kPort, Always(c.reply));
    ASSERT_TRUE(server.listening()) << server.error();
    const Received got = Exchange(c.address);
    ASSERT_TRUE(got.connected);
    const std::string sent = c.head + c.body;
    // A reset may overtake the bytes sent before it, and once some have
    // been read it may be taken for an end; an orderly close delivers them
    // all and never fails.
    if (c.end == WireCase::Closed) {
        EXPECT_EQ(got.bytes, sent);
        EXPECT_EQ(got.error, 0);
    } else {
        // Holds when the received bytes are a leading part of what was sent, including none at
        // all. If more came than was sent, compare sees strings of different length and the check
        // fails.
        EXPECT_EQ(sent.compare(0, got.bytes.size(), got.bytes), 0) << got.bytes;
        if (c.end == WireCase::Reset) EXPECT_EQ(got.error, WSAECONNRESET);
    }
    // The request is recorded once even when the reply was garbage, a reset or a plain close.
    EXPECT_EQ(server.requestLines(), std::vector<std::string>{"GET /keyinfo.xml HTTP/1.1"});
}

INSTANTIATE_TEST_SUITE_P(Replies, OnTheWire, testing::ValuesIn(kWireCases),
                         [](const testing::TestParamInfo<WireCase>& info) { return info.param.name; });

TEST(HttpRequestLine, IsTakenApart) {
    struct Case {
        const char* head;
        bool parsed;
        const char* method;
        const char* path;
    };
    // The accepted rows show that a query is cut off, that an absolute address is reduced to its
    // path, that a missing path becomes "/", and that bare line feeds end a line. A line without a
    // version or with another protocol is rejected, as is empty input.
    const Case cases[] = {
        {"GET /keyinfo.xml HTTP/1.1\r\n\r\n", true, "GET", "/keyinfo.xml"},
        {"HEAD /keyinfo.xml?x=1 HTTP/1.0\n\n", true, "HEAD", "/keyinfo.xml"},
        {"GET http://127.0.0.1:6002/keyinfo.xml HTTP/1.1\r\n\r\n", true, "GET", "/keyinfo.xml"},
        {"GET http://127.0.0.1:6002 HTTP/1.1\r\n\r\n", true, "GET", "/"},
        {"GET /keyinfo.xml\r\n\r\n", false, "", ""},
        {"GET /keyinfo.xml FTP/1.1\r\n\r\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string method, path;
        EXPECT_EQ(rig::ParseRequestLine(c.head, method, path), c.parsed) << c.head;
        // After a rejected line the two strings are not compared, so nothing is promised about
        // their contents.
        if (c.parsed) {
            EXPECT_EQ(method, c.method) << c.head;
            EXPECT_EQ(path, c.path) << c.head;
        }
    }
}

// The simulator's way: on the caller's thread until the stop event.
class OnTheCallersThread : public testing::Test {
protected:
    // An assertion that fails in here returns from Start only, not from the test. Until the event
    // exists stop_ stays null, and TearDown then knows there is no thread to join.
    void Start(const char* address, rig::HttpResponder responder) {
        server_ = std::make_unique<rig::HttpServer>(std::move(responder),
                                                    [this](const rig::HttpRequest& request, const rig::HttpOutcome& o) {
                                                        // The callback runs while the test's own thread may
                                                        // be reading, so both vectors are filled under the
                                                        // lock.
                                                        const std::lock_guard<std::mutex> guard(lock_);
                                                        outcomes_.push_back(o);
                                                        paths_.push_back(request.path);
                                                    });
        // Listening begins before the thread does, so a client may connect as soon as Start
        // returns, even if serve has not run yet.
        const rig::ServerStatus listened = server_->listen(address, kPort);
        ASSERT_TRUE(listened.ok) << listened.error;
        // Manual reset, so once set the event stays set however often the server looks at it. It
        // must be created before the thread, which reads stop_.
        stop_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this] { served_ = server_->serve(stop_); });
    }
    rig::ServerStatus Stop() {
        ::SetEvent(stop_);
        // The join comes before the handle is closed, because serve is still using the event, and
        // before served_ is read, because the thread writes it.
        thread_.join();
        ::CloseHandle(stop_);
        // Tells TearDown that the server has been stopped, so the thread is not joined twice.
        stop_ = nullptr;
        return served_;
    }
    void TearDown() override {
        // Reached with a live thread when an assertion ended the test early. Without the join,
        // destroying a joinable std::thread would end the whole process.
        if (stop_ != nullptr) Stop();
    }
    std::vector<rig::HttpOutcome> Outcomes() {
        const std::lock_guard<std::mutex> guard(lock_);
        return outcomes_;
    }

    testing_support::ScopedTempDir folder_;
    std::unique_ptr<rig::HttpServer> server_;
    HANDLE stop_ = nullptr;
    std::thread thread_;
    rig::ServerStatus served_;
    std::mutex lock_;
    std::vector<rig::HttpOutcome> outcomes_;
    std::vector<std::string> paths_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps line feeds from being turned into CR LF, and "w" empties an existing file,
    // so the second write in the test below replaces the first.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST_F(OnTheCallersThread, AFileIsStreamedWholeReadForEachRequestAndMissingIs500) {
    const std::string path = folder_.path() + "served.xml";
    std::string large;
    // Counting numbers, each followed by a NUL: a lost or repeated stretch changes the text, and a
    // sender that stopped at the first NUL would deliver a single byte.
    for (int i = 0; large.size() < 300000; ++i) large += std::to_string(i) + '\0';
    WriteBytes(path, large);
    Start("127.0.10.20", Always(rig::AnswerFile(path)));

    EXPECT_EQ(Body(Exchange("127.0.10.20")), large);
    // The responder was built once with the path, so the new text can reach the client only if the
    // file is read again for this request.
    WriteBytes(path, "changed");
    EXPECT_EQ(Body(Exchange("127.0.10.20")), "changed");
    ASSERT_TRUE(::DeleteFileA(path.c_str()));
    const Received missing = Exchange("127.0.10.20");
    // rfind with position 0 looks only at the very start, so this is a "begins with" check.
    EXPECT_EQ(missing.bytes.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << missing.bytes;

    const rig::ServerStatus stopped = Stop();
    EXPECT_TRUE(stopped.ok) << stopped.error;
    // Read after Stop has joined the serving thread, so the count is not taken while serve is
    // still running.
    const std::vector<rig::HttpOutcome> outcomes = Outcomes();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].bodySize, static_cast<long long>(large.size()));
    EXPECT_TRUE(outcomes[0].whole);
    EXPECT_EQ(outcomes[1].bodySize, 7);
    EXPECT_EQ(outcomes[2].status, 500);
    EXPECT_EQ(outcomes[2].unreadableFile, path);
}

TEST_F(OnTheCallersThread, AConnectionGivenUpDoesNotStopTheAccepting) {
    // The first answer waits until the next connection was given up, so that
    // it is given up while still waiting to be taken.
    const HANDLE slowTaken = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE givenUp = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The responder holds both events by reference. They are closed only after the slow exchange
    // has been joined, when the responder no longer waits on them.
    Start("127.0.10.21", [&](const rig::HttpRequest& request) {
        if (request.path != "/slow") return rig::Answer("next");
        ::SetEvent(slowTaken);
        ::WaitForSingleObject(givenUp, kLimitMs);
        return rig::Answer("slow");
    });
    std::thread slow([] { Exchange("127.0.10.21", "GET /slow HTTP/1.1\r\n\r\n"); });
    // Kept in a variable instead of asserted here: a fatal assertion would leave with `slow`
    // unjoined, and its destructor would end the process. The checks follow once everything is
    // released.
    const bool taken = ::WaitForSingleObject(slowTaken, kLimitMs) == WAIT_OBJECT_0;
    const SOCKET abandoned = Connect("127.0.10.21");
    // Linger switched on with a time of zero makes closesocket reset the connection instead of
    // closing it in order.
    const linger abort = {1, 0};
    ::setsockopt(abandoned, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    ::closesocket(abandoned);
    ::SetEvent(givenUp);
    slow.join();
    ::CloseHandle(slowTaken);
    ::CloseHandle(givenUp);
    ASSERT_TRUE(taken) << "the slow request never reached the server";
    ASSERT_NE(abandoned, INVALID_SOCKET);
    // Proves that the accept loop went on: this connection is made after the reset one and is
    // still answered.
    EXPECT_EQ(Body(Exchange("127.0.10.21")), "next");
    const rig::ServerStatus stopped = Stop();
    EXPECT_TRUE(stopped.ok) << stopped.error;
}

TEST(LoopbackHttpServer, AReplyCanStopTheListening) {
    // Long enough that the server is still sending when the client stops
    // reading after the head: from the answer's first byte on, and not only
    // once the connection ended, a new connection is refused, never queued
    // to be reset later.
    rig::HttpReply last = Padded("last", 16 * 1024 * 1024);
    last.stopListening = true;
    rig::LoopbackHttpServer server("127.0.10.30", kPort, Always(last));
    ASSERT_TRUE(server.listening());
    const SOCKET s = Connect("127.0.10.30");
    ASSERT_NE(s, INVALID_SOCKET);
    ::send(s, kRequest, static_cast<int>(std::strlen(kRequest)), 0);
    // The head and the first 4 bytes of the body. Once these have arrived the answer is known to
    // be under way, with nearly all of its 16777216 bytes still to come.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 16777216\r\nConnection: close\r\n\r\nlast";
    Received answer;
    Read(s, answer, head.size());
    const SOCKET next = Connect("127.0.10.30");
    if (next != INVALID_SOCKET) ::closesocket(next);
    // Drains the rest before anything is asserted, so the size check below sees the complete
    // answer.
    Read(s, answer);
    ::closesocket(s);
    EXPECT_EQ(next, INVALID_SOCKET) << "a connection made while the answer was on its way";
    // "last" is counted in head.size() and again in the 16 MiB body, hence the 4 taken off.
    EXPECT_EQ(answer.bytes.size(), head.size() + 16 * 1024 * 1024 - 4);
    EXPECT_EQ(answer.bytes.compare(0, head.size(), head), 0);
    EXPECT_FALSE(Exchange("127.0.10.30").connected);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(LoopbackHttpServer, AnExclusiveAddressInUseIsRefusedWithTheSystemsText) {
    rig::HttpServer first(Always(rig::Answer("")));
    ASSERT_TRUE(first.listen("127.0.10.31", kPort).ok);
    // `first` has to stay alive through this test, since it is what holds the address.
    rig::HttpServer second(Always(rig::Answer("")));
    const rig::ServerStatus refused = second.listen("127.0.10.31", kPort);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.rfind("cannot listen on 127.0.10.31:6002: ", 0), 0u) << refused.error;
    // 10048 is WSAEADDRINUSE. The number is checked and not the wording, which depends on the
    // system's language.
    EXPECT_NE(refused.error.find("(error 10048)"), std::string::npos) << refused.error;
}

}  // namespace
