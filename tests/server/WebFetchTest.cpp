// The web fetch against a real loopback HTTP server: the root handle's life,
// the connection test, opening addresses, and streaming an answer to a file,
// with the failures Wine cannot produce reached through the import table.
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ByteText.h"
#include "ImportLedger.h"
#include "ImportPatch.h"
#include "LoopbackServer.h"
#include "ScopedTempDir.h"
#include "WebFetch.h"
#include "WineExpectations.h"

using namespace testing_support;
using rig::ImportPatch;
using rig::Resource;
using tessary::DownloadToFile;
using tessary::IsInternetConnected;
using tessary::kLargestDocument;
using tessary::kTransferChunk;
using tessary::OpenInternet;
using tessary::OpenUrl;

namespace {

// The servers share this one port and are told apart by their 127.0.6.x address. DocumentAddress
// spells 7002 out again, so the two must change together.
constexpr unsigned short kPort = 7002;
constexpr char kFile[] = "keyinfo.xml";
// The same name as kFile, in wide characters: DownloadToFile takes the wide form, the test helpers
// the narrow one.
constexpr wchar_t kWideFile[] = L"keyinfo.xml";

std::string DocumentAddress(const std::string& ip) { return "http://" + ip + ":7002/keyinfo.xml"; }

// The test program's own import table holds the module code's calls.
HMODULE Self() { return ::GetModuleHandleA(nullptr); }

class WebFetch : public testing::Test {
protected:
    // A ledger that is not in place would see no handles, and the leak checks in TearDown would
    // then pass without proving anything. A fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(ledger_.applied()); }
    void TearDown() override {
        // Members are destroyed only after TearDown returns, so the root has to be closed by hand
        // before the ledger is asked. Handles held by a derived fixture are not closed here; the
        // test must have released them already.
        root_.reset();
        EXPECT_TRUE(ledger_.liveValues({Resource::InternetRoot, Resource::InternetHandle}).empty()) << "an internet handle was left open";
        EXPECT_EQ(ledger_.live(Resource::FileHandle), 0u) << "a file handle was left open";
    }
    ScopedTempDir dir_;
    // Declared before root_ and therefore destroyed after it, so the ledger outlives the handle it
    // watches.
    rig::ImportLedger ledger_{Self(), {Resource::InternetRoot, Resource::InternetHandle, Resource::FileHandle}};
    rig::UniqueInternetHandle root_;  // the inquiry's root, as its session holds it
};

// --- the root handle and the connection test ---------------------------------

struct OpenArguments {
    std::string agent;
    DWORD access = 0, flags = 0;
    // Kept as flags because a null pointer and an empty string mean different things to the call,
    // and a std::string could not tell them apart.
    bool proxyNull = false, bypassNull = false;
} openArguments;
HINTERNET(WINAPI* realInternetOpenA)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) = nullptr;

// Copies the arguments during the call, as the pointers need not outlive it, then passes the call
// on. The test needs a real root, which the ledger must also have seen, so recording alone would
// not do.
HINTERNET WINAPI RecordingInternetOpenA(LPCSTR agent, DWORD access, LPCSTR proxy, LPCSTR bypass, DWORD flags) {
    openArguments = {agent != nullptr ? agent : "", access, flags, proxy == nullptr, bypass == nullptr};
    return realInternetOpenA(agent, access, proxy, bypass, flags);
}

HINTERNET WINAPI RefusingInternetOpenA(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// These two keep their values from one test to the next, so a test sets what it relies on before
// calling IsInternetConnected.
int connectedStateCalls = 0;
BOOL connectedStateAnswer = TRUE;
BOOL WINAPI ScriptedConnectedState(LPDWORD kind, DWORD) {
    ++connectedStateCalls;
    if (kind != nullptr) *kind = INTERNET_CONNECTION_LAN;
    return connectedStateAnswer;
}

}  // namespace

TEST_F(WebFetch, OpenInternetUsesTheAgentAndTheSystemsProxySettings) {
    ImportPatch patch(Self(), "wininet.dll", "InternetOpenA", reinterpret_cast<const void*>(&RecordingInternetOpenA));
    ASSERT_TRUE(patch.applied());
    // Must be set before OpenInternet runs: the recorder calls through this pointer, which starts
    // out null.
    realInternetOpenA = patch.original<decltype(realInternetOpenA)>();
    root_ = OpenInternet();
    ASSERT_TRUE(root_.valid());
    // Comparing the whole set shows two things at once: the root is open, and no further internet
    // handle was opened beside it.
    EXPECT_EQ(ledger_.liveValues({Resource::InternetRoot, Resource::InternetHandle}), std::set<const void*>{root_.get()});
    EXPECT_EQ(openArguments.agent, "AutoUpdateAgent");
    // With this access type WinINet takes the proxy from the system's configuration, which is why
    // the proxy and bypass arguments are expected to be null.
    EXPECT_EQ(openArguments.access, static_cast<DWORD>(INTERNET_OPEN_TYPE_PRECONFIG));
    EXPECT_TRUE(openArguments.proxyNull);
    EXPECT_TRUE(openArguments.bypassNull);
    EXPECT_EQ(openArguments.flags, 0u) << "synchronous";
}

// Inquiries on two threads each hold a root of their own: opening one
// neither replaces nor closes the other, and each closes with its owner.
TEST_F(WebFetch, EachRootIsItsOwnersAlone) {
    // Local handles instead of root_, so that each can be closed at a chosen moment while the
    // other is still open.
    rig::UniqueInternetHandle first = OpenInternet();
    ASSERT_TRUE(first.valid());
    rig::UniqueInternetHandle second = OpenInternet();
    ASSERT_TRUE(second.valid());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(ledger_.liveValues({Resource::InternetRoot, Resource::InternetHandle}), (std::set<const void*>{first.get(), second.get()}));
    first.reset();
    EXPECT_EQ(ledger_.liveValues({Resource::InternetRoot, Resource::InternetHandle}), std::set<const void*>{second.get()});
    second.reset();
    EXPECT_TRUE(ledger_.liveValues({Resource::InternetRoot, Resource::InternetHandle}).empty());
}

TEST_F(WebFetch, RefusedRootLeavesNoRootAndNoConnection) {
    ImportPatch refuse(Self(), "wininet.dll", "InternetOpenA", reinterpret_cast<const void*>(&RefusingInternetOpenA));
    // The state call is patched as well, so that the test can tell whether it was made at all. A
    // false result alone could also come from a FALSE answer; the count of 0 rules that out.
    ImportPatch state(Self(), "wininet.dll", "InternetGetConnectedState",
                      reinterpret_cast<const void*>(&ScriptedConnectedState));
    ASSERT_TRUE(refuse.applied() && state.applied());
    connectedStateCalls = 0;
    root_ = OpenInternet();
    EXPECT_FALSE(root_.valid());
    EXPECT_FALSE(IsInternetConnected(root_.get()));
    EXPECT_EQ(connectedStateCalls, 0) << "without a root the system is not asked";
    EXPECT_TRUE(ledger_.liveValues({Resource::InternetRoot, Resource::InternetHandle}).empty());
}

TEST_F(WebFetch, ConnectionTestFollowsTheSystemsAnswer) {
    ImportPatch state(Self(), "wininet.dll", "InternetGetConnectedState",
                      reinterpret_cast<const void*>(&ScriptedConnectedState));
    ASSERT_TRUE(state.applied());
    root_ = OpenInternet();
    ASSERT_TRUE(root_.valid());
    connectedStateCalls = 0;
    connectedStateAnswer = TRUE;
    EXPECT_TRUE(IsInternetConnected(root_.get()));
    connectedStateAnswer = FALSE;
    EXPECT_FALSE(IsInternetConnected(root_.get()));
    // One system call for each question: the first answer is not remembered, or the change from
    // TRUE to FALSE would go unnoticed.
    EXPECT_EQ(connectedStateCalls, 2);
}

// --- opening an address ------------------------------------------------------

namespace {

struct UrlOpen {
    std::string url;
    DWORD flags = 0;
    bool headersNull = false;
    DWORD headersLength = 0;
};
std::vector<UrlOpen> urlOpens;
HINTERNET(WINAPI* realInternetOpenUrlA)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR) = nullptr;
bool urlOpensCallThrough = true;

// Records the attempt before deciding whether to pass it on, so refused opens are listed too. The
// url must not be null, since a string is built from it unchecked.
HINTERNET WINAPI RecordingInternetOpenUrlA(HINTERNET root, LPCSTR url, LPCSTR headers, DWORD length, DWORD flags,
                                           DWORD_PTR context) {
    urlOpens.push_back({url, flags, headers == nullptr, length});
    if (!urlOpensCallThrough) return nullptr;
    return realInternetOpenUrlA(root, url, headers, length, flags, context);
}

// Installs the recorder and resets the file-wide state it writes to. Because that state is shared,
// only one UrlRecorder can be in use at a time.
class UrlRecorder {
public:
    explicit UrlRecorder(bool callThrough)
        : patch_(Self(), "wininet.dll", "InternetOpenUrlA", reinterpret_cast<const void*>(&RecordingInternetOpenUrlA)) {
        urlOpens.clear();
        urlOpensCallThrough = callThrough;
        // Can only be read once patch_ has been constructed, and must be set before the first call
        // that goes through.
        realInternetOpenUrlA = patch_.original<decltype(realInternetOpenUrlA)>();
    }
    bool applied() const { return patch_.applied(); }

private:
    ImportPatch patch_;
};

}  // namespace

TEST_F(WebFetch, OpensFromTheServerWithTheFourFlags) {
    LoopbackServer server("127.0.6.10", kPort, {Answer("root"), Answer("doc")});
    ASSERT_TRUE(server.listening());
    UrlRecorder recorder(true);
    ASSERT_TRUE(recorder.applied());
    root_ = OpenInternet();
    ASSERT_TRUE(root_.valid());
    for (int i = 0; i < 2; ++i) {
        // The handle is closed at the end of each pass, so the second open starts afresh. An
        // answer from the cache would still give a valid handle, but the server would then have
        // seen one request instead of two.
        const rig::UniqueInternetHandle address = OpenUrl(root_.get(), DocumentAddress("127.0.6.10").c_str());
        EXPECT_TRUE(address.valid());
    }
    ASSERT_EQ(urlOpens.size(), 2u);
    for (const UrlOpen& open : urlOpens) {
        EXPECT_EQ(open.url, DocumentAddress("127.0.6.10"));
        // Exactly four bits are set: 0x80000000, 0x800, 0x400 and 0x10. Comparing for equality
        // also catches an extra flag.
        EXPECT_EQ(open.flags, 0x80000C10u);
        EXPECT_TRUE(open.headersNull);
        EXPECT_EQ(open.headersLength, 0u);
    }
    // Both opens reached the server: nothing came from the cache.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& head : requests) {
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the request begins with this line.
        EXPECT_EQ(head.rfind("GET /keyinfo.xml HTTP/1.1\r\n", 0), 0u) << head;
        EXPECT_NE(head.find("User-Agent: AutoUpdateAgent\r\n"), std::string::npos) << head;
    }
}

TEST_F(WebFetch, UnsafeCharactersAreEscapedBeforeTheOpen) {
    LoopbackServer server("127.0.6.11", kPort, {Answer("root"), Answer("doc")});
    ASSERT_TRUE(server.listening());
    root_ = OpenInternet();
    ASSERT_TRUE(root_.valid());
    // The space becomes %20, the angle brackets %3C and %3E, while the digit between them stays as
    // it is.
    const rig::UniqueInternetHandle address = OpenUrl(root_.get(), "http://127.0.6.11:7002/key info<1>.xml");
    EXPECT_TRUE(address.valid());
    ASSERT_EQ(server.requestLines().size(), 1u);
    EXPECT_EQ(server.requestLines()[0], "GET /key%20info%3C1%3E.xml HTTP/1.1");
}

TEST_F(WebFetch, NothingListeningYieldsNoHandle) {
    root_ = OpenInternet();
    ASSERT_TRUE(root_.valid());
    // No test in this program file serves this address, so the connection has no listener to
    // reach.
    EXPECT_FALSE(OpenUrl(root_.get(), DocumentAddress("127.0.6.12").c_str()).valid());
}

TEST_F(WebFetch, WithoutARootNothingIsOpened) {
    UrlRecorder recorder(true);
    ASSERT_TRUE(recorder.applied());
    EXPECT_FALSE(OpenUrl(nullptr, DocumentAddress("127.0.6.13").c_str()).valid());
    // Counts the handles ever opened, not those still open, so one that was opened and closed
    // again at once would show as well.
    EXPECT_EQ(ledger_.taken(Resource::InternetHandle), 0u) << "an address handle was opened without a root";
}

// The canonical address must fit the 1024-byte buffer with its terminator;
// one that does not is never opened.
struct BoundaryCase {
    const char* name;
    // Characters without the terminator: 1023 + 1 fills the 1024 bytes exactly, while 1024 + 1 is
    // one too many.
    std::size_t addressLength;
    bool opened;
};

// GoogleTest finds this by argument lookup and prints the case's name; otherwise it would show the
// struct as raw bytes.
void PrintTo(const BoundaryCase& c, std::ostream* out) { *out << c.name; }

class CanonicalBuffer : public WebFetch, public testing::WithParamInterface<BoundaryCase> {};

TEST_P(CanonicalBuffer, OnlyAnAddressThatFitsIsOpened) {
    const std::string prefix = "http://127.0.6.14:7002/";
    // The prefix has 23 characters, so a length of 1023 adds 1000 letters. The letter k needs no
    // escaping, which keeps the canonical address as long as the given one. A length below 23
    // would wrap around in the unsigned subtraction.
    const std::string address = prefix + std::string(GetParam().addressLength - prefix.size(), 'k');
    // Calls are recorded and refused, so no server is needed. OpenUrl then yields no handle in any
    // of the cases, and the list of recorded opens is what tells a fitting address from a long
    // one.
    UrlRecorder recorder(false);
    ASSERT_TRUE(recorder.applied());
    root_ = OpenInternet();
    ASSERT_TRUE(root_.valid());
    EXPECT_FALSE(OpenUrl(root_.get(), address.c_str()).valid());
    std::vector<std::string> opened;
    for (const UrlOpen& open : urlOpens) opened.push_back(open.url);
    EXPECT_EQ(opened, GetParam().opened ? std::vector<std::string>{address} : std::vector<std::string>{});
}

const BoundaryCase kBoundaryCases[] = {
    {"Fits1023", 1023, true},
    {"TooLong1024", 1024, false},
    {"FarTooLong", 5000, false},
};

// The returned text becomes part of the test's name, so case names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lengths, CanonicalBuffer, testing::ValuesIn(kBoundaryCases),
                         [](const testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

// --- streaming an answer to the file ------------------------------------------

namespace {

struct ReadScript {
    // Large enough to mean no limit in practice. A smaller number makes the read after that many
    // fail.
    int succeedingReads = 1 << 30;
    std::vector<DWORD> requested;
    std::string delivered;
    DWORD lastDelivered = 0;
} readScript;
BOOL(WINAPI* realInternetReadFile)(HINTERNET, LPVOID, DWORD, LPDWORD) = nullptr;

// Logs the size first, so the failing read is counted too: with succeedingReads at 2, the third
// call makes the count 3, and 3 > 2 fails it. A scripted failure adds nothing to delivered and
// leaves lastDelivered alone.
BOOL WINAPI ScriptedInternetReadFile(HINTERNET handle, LPVOID buffer, DWORD size, LPDWORD read) {
    readScript.requested.push_back(size);
    if (static_cast<int>(readScript.requested.size()) > readScript.succeedingReads) {
        *read = 0;
        ::SetLastError(ERROR_INTERNET_CONNECTION_RESET);
        return FALSE;
    }
    const BOOL ok = realInternetReadFile(handle, buffer, size, read);
    // The count is passed along because the bytes may contain zeros, and only the part of the
    // buffer that this read filled is valid.
    if (ok) readScript.delivered.append(static_cast<const char*>(buffer), *read);
    readScript.lastDelivered = ok ? *read : 0;
    return ok;
}

class ReadRecorder {
public:
    explicit ReadRecorder(int succeedingReads)
        : patch_(Self(), "wininet.dll", "InternetReadFile", reinterpret_cast<const void*>(&ScriptedInternetReadFile)) {
        // Starts from a fresh script, so sizes and bytes from an earlier test do not count here.
        // The limit has to be set after this line, which would otherwise overwrite it.
        readScript = ReadScript();
        readScript.succeedingReads = succeedingReads;
        realInternetReadFile = patch_.original<decltype(realInternetReadFile)>();
    }
    bool applied() const { return patch_.applied(); }

private:
    ImportPatch patch_;
};

struct WriteScript {
    DWORD largestWrite = 0;  // 0: fail the write
} writeScript;
BOOL(WINAPI* realWriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = nullptr;

// A short write still returns TRUE and reports the smaller count, so the caller notices it only by
// comparing written with size. Asked for 4096 bytes with a limit of 100, it writes the first 100.
BOOL WINAPI ShortWriteFile(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (writeScript.largestWrite == 0) {
        *written = 0;
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return realWriteFile(file, bytes, size < writeScript.largestWrite ? size : writeScript.largestWrite, written,
                         overlapped);
}

// One open document address on a server of its own.
class Download : public WebFetch {
protected:
    // Brings up the server, the root and the address in that order, as each needs the one before.
    // Tests install their read hooks afterwards, so those see only the reads made from then on.
    void Serve(const char* ip, HttpReply document) {
        server_.emplace(ip, kPort, HttpRoutes{Answer("root"), std::move(document)});
        ASSERT_TRUE(server_->listening());
        root_ = OpenInternet();
        ASSERT_TRUE(root_.valid());
        address_ = OpenUrl(root_.get(), DocumentAddress(ip).c_str());
        ASSERT_TRUE(address_.valid());
    }
    // The address handle is still open: it still delivers, and closes once.
    void ExpectAddressStillOpen() {
        EXPECT_EQ(ledger_.liveValues({Resource::InternetRoot, Resource::InternetHandle}).count(address_.get()), 1u) << "DownloadToFile closed the address";
        // Past any patch of the import table.
        const auto read = reinterpret_cast<BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD)>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("wininet.dll"), "InternetReadFile")));
        char byte;
        DWORD count = 0;
        // The count is not checked: at the end of the answer a read still succeeds and delivers 0
        // bytes, which is the usual state after a full download.
        EXPECT_TRUE(read(address_.get(), &byte, 1, &count));
        // Needed before TearDown, which closes only the root and would report this handle as left
        // open.
        address_.reset();
    }
    std::optional<LoopbackServer> server_;
    rig::UniqueInternetHandle address_;
};

struct BodyCase {
    const char* name;
    const char* ip;
    HttpReply reply;
    std::string stored;
};

void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }

class DownloadBody : public Download, public testing::WithParamInterface<BodyCase> {};

// The sizes sit on and beside the 4096-byte chunk, since a body that ends exactly on a chunk shows
// its end only through one more, empty read. Error statuses are stored like any other answer. The
// binary case gives its length of 7 because of the zero byte, and splits the literal so that the c
// is not read as a hex digit.
std::vector<BodyCase> BodyCases() {
    return {
        {"Empty", "127.0.6.30", Answer(""), ""},
        {"OneByte", "127.0.6.31", Answer("x"), "x"},
        {"OneChunk", "127.0.6.32", Answer(Pattern(4096)), Pattern(4096)},
        {"TwoChunks", "127.0.6.33", Answer(Pattern(8192)), Pattern(8192)},
        {"ChunkAndAByte", "127.0.6.34", Answer(Pattern(4097)), Pattern(4097)},
        {"Large", "127.0.6.35", Answer(Pattern(100000)), Pattern(100000)},
        {"ErrorStatusBody", "127.0.6.36", Answer("<html>server error</html>", 500), "<html>server error</html>"},
        {"NotFoundBody", "127.0.6.37", Answer("<html>no such page</html>", 404), "<html>no such page</html>"},
        // Windows stops at the declared length; Wine's WinINet passes on
        // what the server sent beyond it.
        {"LongerThanDeclared", "127.0.6.38", AnswerLongerThanDeclared(Pattern(6000), 5000),
         OnWine(Pattern(6000), Pattern(5000))},
        {"BinaryBytes", "127.0.6.39", Answer(std::string("a\0b\r\n\x1a" "c", 7)), std::string("a\0b\r\n\x1a" "c", 7)},
    };
}

}  // namespace

TEST_P(DownloadBody, StoresTheWholeBodyInChunks) {
    Serve(GetParam().ip, GetParam().reply);
    // If the old content were not cut off, its tail would remain behind a shorter body such as the
    // single x.
    WriteFileBytes(kFile, "an older document, longer than some of the new ones");
    ReadRecorder reads(1 << 30);
    ASSERT_TRUE(reads.applied());
    EXPECT_TRUE(DownloadToFile(address_.get(), kWideFile));
    const std::string stored = ReadFileBytes(kFile);
    EXPECT_TRUE(SameBytes(stored, GetParam().stored));
    EXPECT_TRUE(SameBytes(stored, readScript.delivered)) << "the file holds what the reads delivered";
    for (DWORD size : readScript.requested) EXPECT_EQ(size, 4096u);
    // A lower bound, because a read may deliver less than was asked. For 8192 bytes, two full
    // reads and the empty one give 8192 / 4096 + 1 = 3; an empty body still takes 1.
    EXPECT_GE(readScript.requested.size(), GetParam().stored.size() / 4096 + 1) << "ends with a read of 0 bytes";
    EXPECT_EQ(ledger_.taken(Resource::FileHandle), 1u);
    ExpectAddressStillOpen();
}

INSTANTIATE_TEST_SUITE_P(Bodies, DownloadBody, testing::ValuesIn(BodyCases()),
                         [](const testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

TEST_F(Download, FileThatCannotBeCreatedStopsBeforeAnyRead) {
    Serve("127.0.6.21", Answer("<KeysInfo></KeysInfo>"));
    // A directory that already has the file's name makes creating the file fail.
    ASSERT_TRUE(::CreateDirectoryA(kFile, nullptr));
    ReadRecorder reads(1 << 30);
    ASSERT_TRUE(reads.applied());
    EXPECT_FALSE(DownloadToFile(address_.get(), kWideFile));
    EXPECT_TRUE(readScript.requested.empty());
    EXPECT_EQ(ledger_.taken(Resource::FileHandle), 0u);
    ExpectAddressStillOpen();
}

TEST_F(Download, FileHeldWithoutWriteSharingCannotBeCreated) {
    Serve("127.0.6.22", Answer("<KeysInfo></KeysInfo>"));
    WriteFileBytes(kFile, "held");
    // Sharing for reading only makes Windows refuse any later open for writing while this handle
    // exists.
    const HANDLE held = ::CreateFileA(kFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DownloadToFile(address_.get(), kWideFile));
    ::CloseHandle(held);
    // The refused creation must not have emptied the file.
    EXPECT_EQ(ReadFileBytes(kFile), "held");
    ExpectAddressStillOpen();
}

// The file is created, and so emptied, before the first read, and a failure neither removes it nor
// brings the old content back. Callers must go by the result, not by whether the file exists.
TEST_F(Download, ExistingFileIsEmptiedEvenWhenTheFirstReadFails) {
    Serve("127.0.6.23", Answer(Pattern(3000)));
    WriteFileBytes(kFile, "an older document");
    ReadRecorder reads(0);
    ASSERT_TRUE(reads.applied());
    EXPECT_FALSE(DownloadToFile(address_.get(), kWideFile));
    EXPECT_TRUE(FileExists(kFile));
    EXPECT_EQ(ReadFileBytes(kFile), "");
    ExpectAddressStillOpen();
}

TEST_F(Download, ReadFailingAfterSomeChunksLeavesThemInTheFile) {
    Serve("127.0.6.24", Answer(Pattern(20000)));
    // At 4096 bytes a read, two reads deliver at most 8192 of the 20000 bytes, so the failure
    // falls in the middle of the document.
    ReadRecorder reads(2);
    ASSERT_TRUE(reads.applied());
    EXPECT_FALSE(DownloadToFile(address_.get(), kWideFile));
    EXPECT_EQ(readScript.requested.size(), 3u) << "nothing is read after the failure";
    EXPECT_FALSE(readScript.delivered.empty());
    // What arrived before the failure stays in the file as a partial document.
    EXPECT_TRUE(SameBytes(ReadFileBytes(kFile), readScript.delivered));
    ExpectAddressStillOpen();
}

struct WriteCase {
    const char* name;
    const char* ip;
    DWORD largestWrite;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class DownloadWrite : public Download, public testing::WithParamInterface<WriteCase> {};

// The first chunk decides each case, so the first read must deliver more than the write limit; for
// 4095 that means a full 4096 bytes. The file then keeps just the part that was written: 0, 100 or
// 4095 bytes.
TEST_P(DownloadWrite, ShortOrFailedWriteStopsTheDownload) {
    Serve(GetParam().ip, Answer(Pattern(10000)));
    ReadRecorder reads(1 << 30);
    ASSERT_TRUE(reads.applied());
    ImportPatch write(Self(), "kernel32.dll", "WriteFile", reinterpret_cast<const void*>(&ShortWriteFile));
    ASSERT_TRUE(write.applied());
    // Set before the download starts, because the short writes go through this pointer.
    realWriteFile = write.original<decltype(realWriteFile)>();
    writeScript.largestWrite = GetParam().largestWrite;
    EXPECT_FALSE(DownloadToFile(address_.get(), kWideFile));
    EXPECT_EQ(readScript.requested.size(), 1u) << "nothing is read after the short write";
    EXPECT_TRUE(SameBytes(ReadFileBytes(kFile), Pattern(10000).substr(0, GetParam().largestWrite)));
    ExpectAddressStillOpen();
}

const WriteCase kWriteCases[] = {
    {"Failed", "127.0.6.25", 0}, {"Short", "127.0.6.26", 100}, {"OneByteShort", "127.0.6.27", 4095}};

INSTANTIATE_TEST_SUITE_P(Writes, DownloadWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// --- the largest document --------------------------------------------------------

namespace {

struct CapCase {
    const char* name;
    const char* ip;
    // Patterned bytes show whether the stored part is in the right order, which a run of spaces
    // could not.
    std::size_t patterned;  // the body's first bytes, a pattern; spaces after them
    long long size;
};

void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }

class DownloadCap : public Download, public testing::WithParamInterface<CapCase> {};

// A signed copy of the limit, so that comparing it with the case sizes does not mix signed and
// unsigned values.
constexpr long long kCap = kLargestDocument;

// The first two cases lie on either side of the limit and are patterned throughout, so a wrong
// byte at the edge shows. The last goes sixteen chunks further, leaving plenty to read for a
// download that does not stop.
const CapCase kCapCases[] = {
    {"AtTheCap", "127.0.6.40", kLargestDocument, kCap},
    {"OneByteBeyond", "127.0.6.41", kLargestDocument + 1, kCap + 1},
    {"ChunksBeyond", "127.0.6.42", 3 * kTransferChunk, kCap + 16 * kTransferChunk},
};

}  // namespace

TEST_P(DownloadCap, StoresNoMoreThanTheLargestDocument) {
    const CapCase& c = GetParam();
    HttpReply reply = Answer(Pattern(c.patterned));
    // Spaces fill the body up to this size. Where it equals the patterned length, as in the first
    // two cases, none are added.
    reply.paddedSize = c.size;
    Serve(c.ip, reply);
    ReadRecorder reads(1 << 30);
    // The limit itself is still allowed: exactly kCap bytes succeed, kCap + 1 do not.
    const bool whole = c.size <= kCap;
    EXPECT_EQ(DownloadToFile(address_.get(), kWideFile), whole);
    const std::string stored = ReadFileBytes(kFile);
    // Too long an answer is cut, not discarded: of kCap + 1 bytes the first kCap stay in the file,
    // although the download reports failure.
    EXPECT_EQ(static_cast<long long>(stored.size()), whole ? c.size : kCap);
    // The reads may have delivered more than was stored, so only the matching front part is
    // compared.
    EXPECT_TRUE(SameBytes(stored, readScript.delivered.substr(0, stored.size()))) << "the answer's first bytes";
    if (!whole) {
        // Taking off the last read gives the total before it, which must not have passed the limit
        // yet. With kCap + 1 bytes, one further empty read would set lastDelivered to 0, leave
        // kCap + 1 and fail here.
        EXPECT_LE(static_cast<long long>(readScript.delivered.size() - readScript.lastDelivered), kCap)
            << "nothing is read after the read that passed the cap";
    }
    ExpectAddressStillOpen();
}

INSTANTIATE_TEST_SUITE_P(Sizes, DownloadCap, testing::ValuesIn(kCapCases),
                         [](const testing::TestParamInfo<CapCase>& info) { return info.param.name; });
