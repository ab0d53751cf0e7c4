// GetNetworkServerDetails through Tessary.dll against a real loopback key
// server: the port chosen by the key type name, the result codes with their
// lines and counters, the stored document after each result, and no internet
// or file handle left open on any path.
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ByteText.h"
#include "ImportLedger.h"
#include "ImportPatch.h"
#include "ImportPatch.h"
#include "LoopbackServer.h"
#include "ModuleFixture.h"
#include "ReportCapture.h"
#include "ScopedTempDir.h"
#include "TessaryModule.h"
#include "WineExpectations.h"
#include "tessary.h"

using namespace testing_support;
using rig::ImportPatch;
using rig::Resource;

namespace {

constexpr char kFile[] = "keyinfo.xml";
// Stands in the folder before each inquiry, so a test can tell an untouched document from one that
// was emptied or replaced.
constexpr char kOldDocument[] = "<KeysInfo>the document of an earlier inquiry</KeysInfo>";
// A value that no count here reaches, as the documents hold at most eleven keys. It tells a
// counter that was never written from one set to zero.
constexpr int kPreset = 77;

struct Key {
    const char* keyType;  // "0", "1", "3"
    const char* serial;
    const char* hardLimit;
};

std::string KeyElement(const Key& key) {
    return std::string("<KeyDetails><KeyType>") + key.keyType + "</KeyType><SerialNumber>" + key.serial +
           "</SerialNumber><HardLimit>" + key.hardLimit + "</HardLimit><LicenseInUse>1</LicenseInUse>"
           "<PartNumber>PN-7</PartNumber></KeyDetails>\n";
}

// A key information document as a key server publishes it.
std::string Document(const std::string& version, const std::vector<Key>& keys) {
    // Version and key texts go in as they are, without XML escaping, so a case's text must not
    // contain markup.
    std::string text = "<?xml version=\"1.0\"?>\n<KeysInfo>\n<ServerVersion>" + version + "</ServerVersion>\n";
    for (const Key& key : keys) text += KeyElement(key);
    return text + "</KeysInfo>\n";
}

const char* TypeCode(const char* keyType) {
    const std::string type = keyType;
    // Anything other than "0" and "1" falls through to the third code, so a mistyped key type
    // would not be noticed here.
    return type == "0" ? TESSARY_TYPE_CODE_VTX : type == "1" ? TESSARY_TYPE_CODE_ZDL : TESSARY_TYPE_CODE_ZQW;
}

// The exact line expected for a key, including the blank before each line feed and the missing
// blank after "Ser No :".
std::string KeyLine(const Key& key) {
    return std::string("\nKey Type : ") + TypeCode(key.keyType) + " \nHardlimit : " + key.hardLimit +
           " \nSer No :" + key.serial;
}

// Takes 0 to 11, the length of the serial and limit tables; a larger count would read past them.
// Types repeat in threes, so Keys(3) has one of each and Keys(10) has four, three and three.
// Serials and limits are all different, so a mixed-up key shows in its line.
std::vector<Key> Keys(int count) {
    static const char* const kTypes[] = {"0", "1", "3"};
    static const char* const kSerials[] = {"10000001", "10000002", "10000003", "10000004", "10000005", "10000006",
                                           "10000007", "10000008", "10000009", "10000010", "10000011"};
    static const char* const kLimits[] = {"5", "10", "25", "50", "100", "250", "500", "1000", "2500", "5000", "9"};
    std::vector<Key> keys;
    for (int i = 0; i < count; ++i) keys.push_back({kTypes[i % 3], kSerials[i], kLimits[i]});
    return keys;
}

struct Counters {
    int vtx = kPreset, zdl = kPreset, zqw = kPreset;
    bool operator==(const Counters& o) const { return vtx == o.vtx && zdl == o.zdl && zqw == o.zqw; }
};

void PrintTo(const Counters& c, std::ostream* out) { *out << "{" << c.vtx << ", " << c.zdl << ", " << c.zqw << "}"; }

Counters CountsOf(const std::vector<Key>& keys) {
    // Starts from zero, not from the preset, because the export is expected to overwrite the
    // counters. Keys(10) gives {4, 3, 3}.
    Counters counts{0, 0, 0};
    for (const Key& key : keys) {
        const std::string code = TypeCode(key.keyType);
        (code == TESSARY_TYPE_CODE_VTX ? counts.vtx : code == TESSARY_TYPE_CODE_ZDL ? counts.zdl : counts.zqw)++;
    }
    return counts;
}

// The preset in all three counters, as they remain when the export returns without writing them.
const Counters kUntouched{};
const Counters kZero{0, 0, 0};

// Each test in its own folder, with the module loaded, its lines captured
// and its handles accounted for.
class ServerDetails : public ModuleFixture {
protected:
    void SetUp() override {
        ASSERT_NE(module_.handle(), nullptr);
        ASSERT_TRUE(ledger_.applied());
        // Written after the ledger is in place, but by the test and not by the module, whose
        // imports alone are patched.
        WriteFileBytes(kFile, kOldDocument);
    }
    // Runs after each test built on this fixture, so the failing paths are checked for leaks as
    // well. Patches local to a test body are gone by then.
    void TearDown() override {
        EXPECT_TRUE(ledger_.liveValues({Resource::InternetRoot, Resource::InternetHandle}).empty()) << "an internet handle outlived the call";
        EXPECT_EQ(ledger_.live(Resource::FileHandle), 0u) << "a file handle outlived the call";
    }
    // The export takes writable char pointers, so the strings are taken by value and their own
    // buffers are passed. The results land in counters_.
    int Inquire(std::string keyTypeName, std::string host) {
        return Inquire(keyTypeName.data(), host.data(), &counters_.vtx, &counters_.zdl, &counters_.zqw);
    }
    int Inquire(char* keyTypeName, char* host, int* vtx, int* zdl, int* zqw) {
        const auto details = module_.require<TessaryGetNetworkServerDetailsFn>("GetNetworkServerDetails");
        // -100 is not among the results expected anywhere here, so a missing export cannot pass
        // for an answer.
        return details != nullptr ? details(keyTypeName, host, vtx, zdl, zqw) : -100;
    }
    void ExpectLinesCarryTheModuleTag() {
        for (const CapturedRecord& record : capture_.records()) {
            EXPECT_EQ(record.kind, VESTRIAL_RECORD_LINE);
            EXPECT_EQ(record.level, 2);
            EXPECT_EQ(record.tag, TESSARY_MODULE_TAG);
            EXPECT_EQ(record.version, TESSARY_MODULE_VERSION);
        }
    }

    // The base class has built module_ by the time this initialiser runs. Moving the ledger into a
    // class built before the module would leave it nothing to patch.
    rig::ImportLedger ledger_{module_.handle(), {Resource::InternetRoot, Resource::InternetHandle, Resource::FileHandle}};
    Counters counters_;
};

// --- result 0 ------------------------------------------------------------------

struct ReportCase {
    const char* name;
    const char* ip;
    std::string keyTypeName;
    unsigned short port;
    std::string version;
    std::vector<Key> keys;       // in the document
    // Counted from the front of `keys`; it is smaller than their number only where the document
    // holds more than ten.
    int reported;                // how many of them the export reports
    std::optional<HttpReply> reply;  // the document's answer; nullopt: Document(version, keys)
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

// Only the exact name "Vantorix" goes to port 6002; another spelling, an empty name or any other
// text goes to 7002. The rows with their own reply are those whose body or status is not the usual
// document with 200. Each row has its own address, so no two cases share a listener.
std::vector<ReportCase> ReportCases() {
    return {
        {"VantorixNoKeys", "127.0.6.100", "Vantorix", 6002, "8.31", {}, 0, std::nullopt},
        {"VantorixOneKey", "127.0.6.101", "Vantorix", 6002, "8.31", Keys(1), 1, std::nullopt},
        {"VantorixThreeKeys", "127.0.6.102", "Vantorix", 6002, "8.31", Keys(3), 3, std::nullopt},
        {"VantorixTenKeys", "127.0.6.103", "Vantorix", 6002, "8.31", Keys(10), 10, std::nullopt},
        {"QuorvaneOneKey", "127.0.6.104", "Quorvane", 7002, "5.2", Keys(1), 1, std::nullopt},
        {"QuorvaneThreeKeys", "127.0.6.105", "Quorvane", 7002, "5.2", Keys(3), 3, std::nullopt},
        {"QuorvaneTenKeys", "127.0.6.106", "Quorvane", 7002, "5.2", Keys(10), 10, std::nullopt},
        {"LowerCaseVantorixGoesTo7002", "127.0.6.107", "vantorix", 7002, "8.31", Keys(3), 3, std::nullopt},
        {"EmptyNameGoesTo7002", "127.0.6.108", "", 7002, "5.2", Keys(1), 1, std::nullopt},
        {"ElevenKeysReportTen", "127.0.6.109", "Vantorix", 6002, "8.31", Keys(11), 10, std::nullopt},
        // The version line carries the whole version, not ProdSrvVer's nine characters.
        {"WholeVersionText", "127.0.6.110", "Vantorix", 6002, " 12.4.1033 build 7 (x86) ", Keys(1), 1,
         std::nullopt},
        {"FourHundredCharacterVersion", "127.0.6.115", "Vantorix", 6002, std::string(400, 'v'), {}, 0, std::nullopt},
        // Names and versions are values, never formats.
        {"PercentSigns", "127.0.6.116", "%s%n%x", 7002, "%n%s%%", Keys(1), 1, std::nullopt},
        {"LongKeyTypeName", "127.0.6.111", std::string(300, 'Q'), 7002, "5.2", Keys(3), 3, std::nullopt},
        {"EmptyBody", "127.0.6.112", "Vantorix", 6002, "", {}, 0, Answer("", 200)},
        // No status is looked at: an error page is stored and read like any document.
        {"ErrorPage", "127.0.6.113", "Quorvane", 7002, "", {}, 0, Answer("<html><h1>500</h1></html>", 500)},
        {"NotFoundPageWithKeys", "127.0.6.114", "Vantorix", 6002, "8.31", Keys(1), 1,
         Answer(Document("8.31", Keys(1)), 404)},
    };
}

class ServerReport : public ServerDetails, public testing::WithParamInterface<ReportCase> {};

}  // namespace

TEST_P(ServerReport, ReportsVersionAndKeysAndCountsThem) {
    const ReportCase& c = GetParam();
    const HttpReply reply = c.reply ? *c.reply : Answer(Document(c.version, c.keys));
    // The first reply answers the probe of "/", the second the request for the document.
    LoopbackServer server(c.ip, c.port, {Answer("<html>key server</html>"), reply});
    ASSERT_TRUE(server.listening());

    EXPECT_EQ(Inquire(c.keyTypeName, c.ip), 0);

    // With eleven keys in the document only the first ten are expected, both as lines and in the
    // counters.
    const std::vector<Key> reported(c.keys.begin(), c.keys.begin() + c.reported);
    std::vector<std::string> expected = {"\n\nServer Version for " + c.keyTypeName + " is " + c.version,
                                         "Details of Keys Found:"};
    for (const Key& key : reported) expected.push_back(KeyLine(key));
    EXPECT_EQ(capture_.lines(), expected);
    ExpectLinesCarryTheModuleTag();
    EXPECT_EQ(counters_, CountsOf(reported));
    // Compared with the full body, so the eleventh key must be in the file although it is not
    // reported.
    EXPECT_TRUE(SameBytes(ReadFileBytes(kFile), reply.body)) << "the whole answer is stored";
    // Both the requests and their order are fixed: the probe comes first, and nothing else is
    // asked.
    EXPECT_EQ(server.requestLines(), (std::vector<std::string>{"GET / HTTP/1.1", "GET /keyinfo.xml HTTP/1.1"}));
    // One handle from InternetOpenA and one for each of the two addresses opened.
    EXPECT_EQ(ledger_.taken(Resource::InternetRoot) + ledger_.taken(Resource::InternetHandle), 3u) << "root, probe and document";
}

INSTANTIATE_TEST_SUITE_P(Documents, ServerReport, testing::ValuesIn(ReportCases()),
                         [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

// --- results 8, 9 and 10 from a real server ---------------------------------------

namespace {

// What stands under the document's name when the inquiry starts.
enum class Folder {
    OldDocument,
    DirectoryInTheWay,
    HardLinked,  // the old document has a second name: the document is someone's link
};

constexpr char kSecondName[] = "second-name.xml";

struct FailureCase {
    const char* name;
    const char* ip;
    const char* keyTypeName;
    // A port is given even where it is the wrong one for the name, which shows that the export
    // does not try the other port.
    std::optional<unsigned short> port;  // nullopt: nothing listens
    HttpRoutes routes;
    Folder folder;
    int result;
    std::vector<std::string> lines;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The probe succeeds and the server then stops listening, so it is the second connection that
// fails.
HttpRoutes RefuseDocument() {
    HttpRoutes routes;
    routes.stopListeningAfterRoot = true;
    return routes;
}

// Here the second connection is accepted and then reset, in contrast to the refusal above. Both
// are expected to give result 9.
HttpRoutes ResetDocument() {
    HttpRoutes routes;
    routes.document = ResetWithoutAnswer();
    return routes;
}

HttpRoutes Serves(std::string document) {
    HttpRoutes routes;
    routes.document = Answer(std::move(document));
    return routes;
}

HttpRoutes ResetRoot() {
    HttpRoutes routes;
    routes.root = ResetWithoutAnswer();
    return routes;
}

const char kVantorixNoKey[] = TESSARY_LINE_NO_VANTORIX_KEY;
const char kQuorvaneNoKey[] = TESSARY_LINE_NO_QUORVANE_KEY;

// Result 8 means that the probe of "/" failed, 9 that the document could not be fetched after a
// good probe, and 10 that it could not be stored. Only 9 writes a line, and its wording follows
// the port: "vantorix" in lower case goes to 7002 and gets the Quorvane line.
std::vector<FailureCase> FailureCases() {
    const std::string document = Document("8.31", Keys(2));
    return {
        {"NothingListensVantorix", "127.0.6.120", "Vantorix", std::nullopt, {}, Folder::OldDocument, 8, {}},
        {"NothingListensQuorvane", "127.0.6.121", "Quorvane", std::nullopt, {}, Folder::OldDocument, 8, {}},
        {"VantorixServerOn7002Only", "127.0.6.122", "Vantorix", 7002, Serves(document), Folder::OldDocument, 8, {}},
        {"QuorvaneServerOn6002Only", "127.0.6.123", "Quorvane", 6002, Serves(document), Folder::OldDocument, 8, {}},
        {"RootReset", "127.0.6.124", "Vantorix", 6002, ResetRoot(), Folder::OldDocument, 8, {}},
        {"DocumentRefusedVantorix", "127.0.6.125", "Vantorix", 6002, RefuseDocument(), Folder::OldDocument, 9,
         {kVantorixNoKey}},
        {"DocumentRefusedQuorvane", "127.0.6.126", "Quorvane", 7002, RefuseDocument(), Folder::OldDocument, 9,
         {kQuorvaneNoKey}},
        {"DocumentRefusedLowerCase", "127.0.6.127", "vantorix", 7002, RefuseDocument(), Folder::OldDocument, 9,
         {kQuorvaneNoKey}},
        {"DocumentResetVantorix", "127.0.6.128", "Vantorix", 6002, ResetDocument(), Folder::OldDocument, 9,
         {kVantorixNoKey}},
        {"DocumentResetQuorvane", "127.0.6.129", "Quorvane", 7002, ResetDocument(), Folder::OldDocument, 9,
         {kQuorvaneNoKey}},
        {"FileCannotBeCreated", "127.0.6.130", "Vantorix", 6002, Serves(document), Folder::DirectoryInTheWay, 10, {}},
        {"DocumentIsAHardLink", "127.0.6.131", "Quorvane", 7002, Serves(document), Folder::HardLinked, 10, {}},
    };
}

class ServerFailure : public ServerDetails, public testing::WithParamInterface<FailureCase> {};

}  // namespace

TEST_P(ServerFailure, EndsWithItsResultLinesAndZeroCounters) {
    const FailureCase& c = GetParam();
    // Declared outside the if so that a server, where there is one, lives until the end of the
    // test.
    std::optional<LoopbackServer> server;
    if (c.port) {
        server.emplace(c.ip, *c.port, c.routes);
        ASSERT_TRUE(server->listening());
    }
    if (c.folder == Folder::DirectoryInTheWay) {
        // SetUp has already written a file of this name, and a directory cannot take the name
        // until that is gone.
        ASSERT_TRUE(::DeleteFileA(kFile));
        ASSERT_TRUE(::CreateDirectoryA(kFile, nullptr));
    }
    // Both names now lead to the same file, so a write through either would change what the other
    // shows.
    if (c.folder == Folder::HardLinked) ASSERT_TRUE(::CreateHardLinkA(kSecondName, kFile, nullptr));

    EXPECT_EQ(Inquire(c.keyTypeName, c.ip), c.result);

    EXPECT_EQ(capture_.lines(), c.lines);
    ExpectLinesCarryTheModuleTag();
    // Results 8, 9 and 10 set the counters to zero, unlike result 1, which leaves them at their
    // preset.
    EXPECT_EQ(counters_, kZero);
    if (c.folder == Folder::OldDocument) {
        EXPECT_EQ(ReadFileBytes(kFile), kOldDocument) << "results 8 and 9 leave the document untouched";
    } else if (c.folder == Folder::HardLinked) {
        // Read through the second name: had the export deleted and recreated the document, this
        // name would still show the old bytes, so the first name is checked as well.
        EXPECT_EQ(ReadFileBytes(kSecondName), kOldDocument) << "nothing is written through a link";
        EXPECT_EQ(ReadFileBytes(kFile), kOldDocument);
    } else {
        EXPECT_EQ(::GetFileAttributesA(kFile) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerFailure, testing::ValuesIn(FailureCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// --- failures reached through the import table -------------------------------------

namespace {

// Stands in for InternetGetConnectedState and reports a machine without a connection.
BOOL WINAPI Disconnected(LPDWORD kind, DWORD) {
    if (kind != nullptr) *kind = 0;
    return FALSE;
}

HINTERNET WINAPI NoRoot(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// Shared by the tests that make reads fail; each sets both numbers before its inquiry, since they
// keep their values from one test to the next.
int readsBeforeFailure = 0;
int readCalls = 0;
BOOL(WINAPI* realInternetReadFile)(HINTERNET, LPVOID, DWORD, LPDWORD) = nullptr;

BOOL WINAPI FailingLaterRead(HINTERNET handle, LPVOID buffer, DWORD size, LPDWORD read) {
    // The count is compared before it goes up. With readsBeforeFailure at 2, calls 0 and 1 reach
    // the real function and the third fails; with 0 the very first does.
    if (readCalls++ >= readsBeforeFailure) {
        *read = 0;
        ::SetLastError(ERROR_INTERNET_CONNECTION_RESET);
        return FALSE;
    }
    return realInternetReadFile(handle, buffer, size, read);
}

BOOL(WINAPI* realWriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = nullptr;

BOOL WINAPI HalfWriteFile(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    // The call succeeds but reports half the bytes: asked for 4096, it writes 2048 and says so.
    // The module can notice only by comparing the written count with the size it asked for.
    return realWriteFile(file, bytes, size / 2, written, overlapped);
}

std::vector<std::string> openedUrls;

// Records the address and answers as a server that is not there.
HINTERNET WINAPI UnansweredOpenUrl(HINTERNET, LPCSTR url, LPCSTR, DWORD, DWORD, DWORD_PTR) {
    openedUrls.push_back(url);
    ::SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    return nullptr;
}

// A document larger than three chunks, its keys in the first 500 bytes.
std::string LargeDocument() {
    // The padding is a comment after the closing tag, so the keys and the version are the same as
    // in the short document. Its shifting pattern lets SameBytes notice a chunk that is missing or
    // repeated.
    return Document("8.31", Keys(2)) + "<!-- " + Pattern(14000) + " -->\n";
}

}  // namespace

TEST_F(ServerDetails, DisconnectedMachineKeepsTheCountersAndAsksNoServer) {
    // A server that would answer is listening on purpose: only then does an empty request list
    // prove that the module did not try.
    LoopbackServer server("127.0.6.140", 6002, Serves(Document("8.31", Keys(1))));
    ASSERT_TRUE(server.listening());
    ImportPatch state(module_.handle(), "wininet.dll", "InternetGetConnectedState",
                      reinterpret_cast<const void*>(&Disconnected));
    ASSERT_TRUE(state.applied());
    EXPECT_EQ(Inquire("Vantorix", "127.0.6.140"), 1);
    EXPECT_TRUE(capture_.records().empty());
    // Result 1 is returned before the counters are set to zero, so the preset must still be there.
    EXPECT_EQ(counters_, kUntouched);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(ReadFileBytes(kFile), kOldDocument);
    EXPECT_EQ(ledger_.taken(Resource::InternetRoot) + ledger_.taken(Resource::InternetHandle), 1u) << "the root was opened, and closed again";
}

TEST_F(ServerDetails, NoRootHandleIsResultOne) {
    ImportPatch open(module_.handle(), "wininet.dll", "InternetOpenA", reinterpret_cast<const void*>(&NoRoot));
    ASSERT_TRUE(open.applied());
    EXPECT_EQ(Inquire("Quorvane", "127.0.6.141"), 1);
    EXPECT_TRUE(capture_.records().empty());
    EXPECT_EQ(counters_, kUntouched);
    EXPECT_EQ(ReadFileBytes(kFile), kOldDocument);
}

// A read or a write that fails part way: result 10, no line, the counters
// zeroed, and what came before the failure stored (a first read that fails
// leaves the document emptied).
namespace {

struct StoredPartCase {
    const char* name;
    const char* ip;
    const char* keyTypeName;
    unsigned short port;
    bool large;  // LargeDocument(), else a document of one key
    const char* dll;
    const char* function;
    const void* replacement;
    int readsBeforeFailure;
    bool partStored;  // false: the document is emptied
};

void PrintTo(const StoredPartCase& c, std::ostream* out) { *out << c.name; }

class ServerStoredPart : public ServerDetails, public testing::WithParamInterface<StoredPartCase> {};

}  // namespace

TEST_P(ServerStoredPart, IsResultTenWithWhatCameBeforeTheFailure) {
    const StoredPartCase& c = GetParam();
    const std::string document = c.large ? LargeDocument() : Document("5.2", Keys(1));
    LoopbackServer server(c.ip, c.port, Serves(document));
    ASSERT_TRUE(server.listening());
    ImportPatch patch(module_.handle(), c.dll, c.function, c.replacement);
    ASSERT_TRUE(patch.applied());
    realInternetReadFile = patch.original<decltype(realInternetReadFile)>();
    realWriteFile = patch.original<decltype(realWriteFile)>();
    readsBeforeFailure = c.readsBeforeFailure;
    readCalls = 0;
    EXPECT_EQ(Inquire(c.keyTypeName, c.ip), 10);
    EXPECT_TRUE(capture_.records().empty()) << "no line, and the readers are not called";
    EXPECT_EQ(counters_, kZero);
    const std::string stored = ReadFileBytes(kFile);
    if (c.partStored) {
        EXPECT_FALSE(stored.empty());
        EXPECT_LT(stored.size(), document.size());
        EXPECT_TRUE(SameBytes(stored, document.substr(0, stored.size())));
    } else {
        EXPECT_EQ(stored, "");
    }
}

namespace {

const StoredPartCase kStoredPartCases[] = {
    {"ReadFailingAfterSomeChunks", "127.0.6.142", "Vantorix", 6002, true, "wininet.dll", "InternetReadFile",
     reinterpret_cast<const void*>(&FailingLaterRead), 2, true},
    {"FirstReadFailing", "127.0.6.143", "Quorvane", 7002, false, "wininet.dll", "InternetReadFile",
     reinterpret_cast<const void*>(&FailingLaterRead), 0, false},
    {"ShortWrite", "127.0.6.144", "Vantorix", 6002, true, "kernel32.dll", "WriteFile",
     reinterpret_cast<const void*>(&HalfWriteFile), 0, true},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Failures, ServerStoredPart, testing::ValuesIn(kStoredPartCases),
                         [](const testing::TestParamInfo<StoredPartCase>& info) { return info.param.name; });

TEST_F(ServerDetails, NullCountersAreNotWritten) {
    LoopbackServer server("127.0.6.145", 6002, Serves(Document("8.31", Keys(3))));
    ASSERT_TRUE(server.listening());
    char name[] = "Vantorix";
    char host[] = "127.0.6.145";
    // Only the middle counter is passed. It must receive its own count, 1 of the three keys,
    // although its neighbours are null.
    int zdl = kPreset;
    EXPECT_EQ(Inquire(name, host, nullptr, &zdl, nullptr), 0);
    EXPECT_EQ(zdl, 1);
    // The version line, the heading and one line for each of the three keys.
    EXPECT_EQ(capture_.lines().size(), 5u);
}

TEST_F(ServerDetails, NullKeyTypeNameIsTheEmptyName) {
    LoopbackServer server("127.0.6.146", 7002, Serves(Document("5.2", Keys(1))));
    ASSERT_TRUE(server.listening());
    char host[] = "127.0.6.146";
    EXPECT_EQ(Inquire(nullptr, host, &counters_.vtx, &counters_.zdl, &counters_.zqw), 0);
    ASSERT_FALSE(capture_.lines().empty());
    // The two blanks in a row are the empty name between "for " and " is".
    EXPECT_EQ(capture_.lines()[0], "\n\nServer Version for  is 5.2");
    EXPECT_EQ(counters_, (Counters{1, 0, 0}));
}

TEST_F(ServerDetails, NullHostIsTheEmptyHost) {
    ImportPatch open(module_.handle(), "wininet.dll", "InternetOpenUrlA",
                     reinterpret_cast<const void*>(&UnansweredOpenUrl));
    ASSERT_TRUE(open.applied());
    openedUrls.clear();
    char name[] = "Vantorix";
    // The name is still given, so the port is chosen as usual and the address is composed with
    // nothing between the slashes and the port.
    const int result = Inquire(name, nullptr, &counters_.vtx, &counters_.zdl, &counters_.zqw);
    EXPECT_EQ(result, 8);
    EXPECT_EQ(counters_, kZero);
    EXPECT_TRUE(capture_.records().empty());
    EXPECT_EQ(openedUrls, std::vector<std::string>{"http://:6002/"});
}

TEST_F(ServerDetails, LongHostIsComposedWhole) {
    // 249 characters in all, with different letters in the two long parts, so a cut or a swap
    // would show in the recorded address.
    const std::string host = std::string(120, 'h') + "." + std::string(120, 'k') + ".example";
    ImportPatch open(module_.handle(), "wininet.dll", "InternetOpenUrlA",
                     reinterpret_cast<const void*>(&UnansweredOpenUrl));
    ASSERT_TRUE(open.applied());
    openedUrls.clear();
    EXPECT_EQ(Inquire("Quorvane", host), 8);
    // One address only: when the probe fails, the document is not asked for.
    EXPECT_EQ(openedUrls, std::vector<std::string>{"http://" + host + ":7002/"});
    EXPECT_EQ(counters_, kZero);
    EXPECT_TRUE(capture_.records().empty());
}

TEST_F(ServerDetails, HostTooLongForTheAddressBufferIsNotOpened) {
    ImportPatch open(module_.handle(), "wininet.dll", "InternetOpenUrlA",
                     reinterpret_cast<const void*>(&UnansweredOpenUrl));
    ASSERT_TRUE(open.applied());
    openedUrls.clear();
    EXPECT_EQ(Inquire("Vantorix", std::string(2000, 'h')), 8);
    // Result 8 alone would not tell this from an unanswered probe; the empty list shows that no
    // shortened address was tried.
    EXPECT_TRUE(openedUrls.empty());
    EXPECT_EQ(counters_, kZero);
}

TEST_F(ServerDetails, LinesGoOutWithoutAFlush) {
    LoopbackServer server("127.0.6.147", 6002, Serves(Document("8.31", Keys(1))));
    ASSERT_TRUE(server.listening());
    // A fully buffered stream of the test's own: its bytes reach the disk only
    // when some code flushes every stream.
    const std::string pending = folder_.path() + "pending.txt";
    FILE* stream = std::fopen(pending.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    // setvbuf has to come before the first write to the stream. The 8 bytes written next stay far
    // below the 4096 of the buffer, so filling it cannot cause a flush.
    ASSERT_EQ(std::setvbuf(stream, nullptr, _IOFBF, 4096), 0);
    std::fputs("buffered", stream);
    EXPECT_EQ(Inquire("Vantorix", "127.0.6.147"), 0);
    EXPECT_EQ(capture_.lines().size(), 3u);
    // Must be read before fclose, which writes the buffer out in any case.
    EXPECT_EQ(ReadFileBytes(pending), "");
    std::fclose(stream);
}

TEST_F(ServerDetails, SecondInquiryReplacesTheDocument) {
    {
        // The inner scope ends the first server before the second starts, so only the port chosen
        // by the second name has a listener.
        LoopbackServer server("127.0.6.148", 6002, Serves(Document("8.31", Keys(3))));
        ASSERT_TRUE(server.listening());
        EXPECT_EQ(Inquire("Vantorix", "127.0.6.148"), 0);
    }
    LoopbackServer server("127.0.6.148", 7002, Serves(Document("5.2", Keys(1))));
    ASSERT_TRUE(server.listening());
    // Lines and counters of the first inquiry are put aside, so that what is checked below comes
    // from the second alone.
    capture_.clear();
    counters_ = Counters();
    EXPECT_EQ(Inquire("Quorvane", "127.0.6.148"), 0);
    // The second document is shorter than the first, so a file that was overwritten without being
    // emptied would keep a tail of the old one.
    EXPECT_EQ(ReadFileBytes(kFile), Document("5.2", Keys(1)));
    EXPECT_EQ(capture_.lines().size(), 3u);
    EXPECT_EQ(counters_, (Counters{1, 0, 0}));
    // The ledger is not reset between the two inquiries: three handles for each.
    EXPECT_EQ(ledger_.taken(Resource::InternetRoot) + ledger_.taken(Resource::InternetHandle), 6u);
}

// An answer that is not HTTP is taken as WinINet gives it: as a headerless
// answer whose bytes are the document. Windows keeps every byte; Wine
// takes the first line for a status line and stores the rest.
TEST_F(ServerDetails, AnswerThatIsNotHttpIsStoredAsDelivered) {
    const std::string firstLine = "SSH-2.0-OpenSSH_9.2\r\n";
    const std::string rest = "<ServerVersion>9.9</ServerVersion> and no key";
    LoopbackServer server("127.0.6.149", 6002, {Answer("root"), Garbage(firstLine + rest)});
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(Inquire("Vantorix", "127.0.6.149"), 0);
    // OnWine gives its first argument on Wine and its second on Windows.
    EXPECT_EQ(ReadFileBytes(kFile), OnWine(rest, firstLine + rest));
    EXPECT_EQ(capture_.lines(),
              (std::vector<std::string>{"\n\nServer Version for Vantorix is 9.9", "Details of Keys Found:"}));
    EXPECT_EQ(counters_, kZero);
}

// A document connection closed without a byte while WinINet waits for the
// answer: Windows refuses it (result 9, the old document kept); Wine takes
// it for an empty answer (result 0, an empty document stored).
namespace {

// A symbolic link at `link` to `target` (a name in the same folder): empty
// when made, else why not. Windows makes it by its own call; Wine has no call
// that makes one, and its process is a Linux process, so it takes the system
// call itself, on the link's Unix name.
std::string MakeSymbolicLink(const char* target, const char* link) {
    if (!testing_support::RunningOnWine()) {
        if (::CreateSymbolicLinkA(link, target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) return "";
        return "no symbolic link can be made here: error " + std::to_string(::GetLastError());
    }
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName =
        reinterpret_cast<UnixName>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    wchar_t full[MAX_PATH];
    const std::wstring wide(link, link + std::strlen(link));
    if (unixName == nullptr || ::GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr) == 0) {
        return "this Wine does not say a file's Unix name";
    }
    char* const unixLink = unixName(full);
    if (unixLink == nullptr) return "this Wine does not say a file's Unix name";
    long result = 0;
    constexpr long kSymlink = 83;  // i386 Linux
    asm volatile("int $0x80" : "=a"(result) : "a"(kSymlink), "b"(target), "c"(unixLink) : "memory");
    ::HeapFree(::GetProcessHeap(), 0, unixLink);
    return result == 0 ? "" : "symlink(2) failed: errno " + std::to_string(-result);
}

}  // namespace

// A symbolic link as keyinfo.xml: Windows reports the reparse point and the
// module refuses it (result 10, what the link leads to untouched); this Wine
// reports the file the link leads to, a plain file of one name, and the
// module writes through it.
TEST_F(ServerDetails, SymbolicLinkIsWrittenThroughOnWineAndRefusedOnWindows) {
    const std::string document = Document("8.31", Keys(1));
    LoopbackServer server("127.0.6.152", 6002, Serves(document));
    ASSERT_TRUE(server.listening());
    ASSERT_TRUE(::DeleteFileA(kFile));
    WriteFileBytes(kSecondName, kOldDocument);
    const std::string notMade = MakeSymbolicLink(kSecondName, kFile);
    if (!notMade.empty()) GTEST_SKIP() << notMade;
    EXPECT_EQ(Inquire("Vantorix", "127.0.6.152"), OnWine(0, 10));
    EXPECT_EQ(ReadFileBytes(kSecondName), OnWine(document, std::string(kOldDocument)));
    EXPECT_TRUE(::DeleteFileA(kFile)) << "the link";
}

// A document connection closed without a byte while WinINet waits for the
// answer: Windows refuses it (result 9, the old document kept); Wine takes
// it for an empty answer (result 0, an empty document stored).
TEST_F(ServerDetails, DocumentClosedWithoutAnswerIsEmptyOnWineAndRefusedOnWindows) {
    LoopbackServer server("127.0.6.150", 7002, {Answer("root"), CloseWithoutAnswer()});
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(Inquire("Quorvane", "127.0.6.150"), OnWine(0, 9));
    EXPECT_EQ(counters_, kZero);
    EXPECT_EQ(capture_.lines(),
              OnWine(std::vector<std::string>{"\n\nServer Version for Quorvane is ", "Details of Keys Found:"},
                     std::vector<std::string>{kQuorvaneNoKey}));
    // The stored file has to agree with the result: emptied where the inquiry counts as answered,
    // untouched where it was refused.
    EXPECT_EQ(ReadFileBytes(kFile), OnWine(std::string(), std::string(kOldDocument)));
}

// The export reports the whole version; ProdSrvVer, on the document it left,
// still delivers the nine characters a 10-byte host buffer holds.
TEST_F(ServerDetails, ProdSrvVerKeepsItsCutOnTheStoredDocument) {
    const std::string version = "12.4.1033 build 7";
    LoopbackServer server("127.0.6.151", 6002, Serves(Document(version, Keys(1))));
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(Inquire("Vantorix", "127.0.6.151"), 0);
    ASSERT_FALSE(capture_.lines().empty());
    EXPECT_EQ(capture_.lines()[0], "\n\nServer Version for Vantorix is " + version);
    const auto prodSrvVer = module_.require<TessaryProdSrvVerFn>(TESSARY_PRODSRVVER_EXPORT);
    ASSERT_NE(prodSrvVer, nullptr);
    // Room for nine characters and the terminating NUL: "12.4.1033 build 7" is cut to "12.4.1033".
    char buffer[10];
    EXPECT_EQ(prodSrvVer(buffer), 0);
    EXPECT_EQ(std::string(buffer), version.substr(0, 9));
}

namespace {

// Takes the place of malloc for the module alone; the test's own allocations go on working.
void* __cdecl NoHeap(size_t) { return nullptr; }

}  // namespace

// Without heap room a long address would come out cut short, naming another
// server: it is not opened at all. The addresses are made in a 256-byte line
// without the heap: both cut, or (a 240-character host, Quorvane's port) the
// server's own address whole at 253 characters and only the document's cut,
// which must keep the server's address from being opened too.
TEST_F(ServerDetails, AddressCutShortForWantOfMemoryIsNotOpened) {
    ImportPatch heap(module_.handle(), "msvcrt.dll", "malloc", reinterpret_cast<const void*>(&NoHeap));
    ASSERT_TRUE(heap.applied());
    ImportPatch open(module_.handle(), "wininet.dll", "InternetOpenUrlA",
                     reinterpret_cast<const void*>(&UnansweredOpenUrl));
    ASSERT_TRUE(open.applied());
    for (const std::size_t hostLength : {std::size_t{308}, std::size_t{240}}) {
        SCOPED_TRACE(hostLength);
        openedUrls.clear();
        EXPECT_EQ(Inquire("Quorvane", std::string(hostLength - 8, 'h') + ".example"), 8);
        EXPECT_TRUE(openedUrls.empty()) << openedUrls.front();
        EXPECT_EQ(counters_, kZero);
        EXPECT_TRUE(capture_.records().empty());
    }
}

// --- working folders named outside the ANSI code page ------------------------------

namespace {

struct FolderCase {
    const char* name;
    const char* ip;
    const wchar_t* folder;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

std::wstring CurrentFolderWide() {
    wchar_t folder[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, folder);
    // On success the call returns the length without the NUL; if the buffer is too small it
    // returns the size needed, which is at least MAX_PATH. That case and a failure, which returns
    // 0, both give an empty string.
    return std::wstring(folder, length < MAX_PATH ? length : 0);
}

// The ANSI call replaces characters outside the code page, and the folder test looks for the
// resulting question mark.
std::string CurrentFolderAnsi() {
    char folder[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryA(MAX_PATH, folder);
    return std::string(folder, length < MAX_PATH ? length : 0);
}

std::string ReadWide(const std::wstring& path) {
    std::string bytes;
    // A file that cannot be opened reads as empty, so a missing document shows up as a difference
    // in the comparison.
    if (FILE* f = ::_wfopen(path.c_str(), L"rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) != 0;) bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

// A folder of that name in the test's folder, the working folder while it
// lives. Removed by its wide name: the suites' tree removal speaks ANSI.
class WideFolder {
public:
    // path_ is built from previous_, so the two members must stay declared in that order. The
    // folder counts as made only if it was created and then entered.
    explicit WideFolder(const wchar_t* name) : previous_(CurrentFolderWide()), path_(previous_ + L"\\" + name) {
        made_ = ::CreateDirectoryW(path_.c_str(), nullptr) && ::SetCurrentDirectoryW(path_.c_str());
    }
    // The order matters: Windows does not remove a folder that is a process's working folder, nor
    // one that still has a file in it. So the old folder is entered again and the document deleted
    // first.
    ~WideFolder() {
        ::SetCurrentDirectoryW(previous_.c_str());
        ::DeleteFileW((path_ + L"\\keyinfo.xml").c_str());
        ::RemoveDirectoryW(path_.c_str());
    }
    // A copy would restore the working folder and remove the directory a second time.
    WideFolder(const WideFolder&) = delete;
    WideFolder& operator=(const WideFolder&) = delete;

    bool made() const { return made_; }
    std::wstring file(const wchar_t* name) const { return path_ + L"\\" + name; }

private:
    std::wstring previous_, path_;
    bool made_ = false;
};

// Written as escapes, so the names do not depend on the encoding in which the source is read.
const FolderCase kFolderCases[] = {
    {"Chinese", "127.0.6.160", L"\u4e0b\u8f7d"},
    {"Cyrillic", "127.0.6.161", L"\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0438"},
};

class ServerFolder : public ServerDetails, public testing::WithParamInterface<FolderCase> {};

}  // namespace

TEST_P(ServerFolder, StoresAndReadsTheDocumentWhateverTheFolderIsNamed) {
    const FolderCase& c = GetParam();
    const std::vector<Key> keys = Keys(3);
    const std::string document = Document("8.31", keys);
    LoopbackServer server(c.ip, 6002, Serves(document));
    ASSERT_TRUE(server.listening());
    // Made after SetUp wrote the old document in the outer folder, so this one starts empty and
    // the file found in it below was put there by the inquiry.
    const WideFolder folder(c.folder);
    ASSERT_TRUE(folder.made());
    // A precondition of the test: if the system's code page could express the name, ANSI paths
    // would work too and the result would prove nothing.
    ASSERT_NE(CurrentFolderAnsi().find('?'), std::string::npos) << "the name lies in the ANSI code page";

    EXPECT_EQ(Inquire("Vantorix", c.ip), 0);

    std::vector<std::string> expected = {"\n\nServer Version for Vantorix is 8.31", "Details of Keys Found:"};
    for (const Key& key : keys) expected.push_back(KeyLine(key));
    EXPECT_EQ(capture_.lines(), expected);
    EXPECT_EQ(counters_, CountsOf(keys));
    EXPECT_TRUE(SameBytes(ReadWide(folder.file(L"keyinfo.xml")), document));

    // The readers a host calls find the same document by its relative name.
    const auto parseFile = module_.require<TessaryParseFileFn>(TESSARY_PARSEFILE_EXPORT);
    const auto prodSrvVer = module_.require<TessaryProdSrvVerFn>(TESSARY_PRODSRVVER_EXPORT);
    ASSERT_NE(parseFile, nullptr);
    ASSERT_NE(prodSrvVer, nullptr);
    keyInfo records[TESSARY_KEY_RECORDS] = {};
    // Neither a valid count nor the expected one, so a parser that never wrote it would be
    // noticed.
    int count = -1;
    char name[] = "Vantorix";
    EXPECT_EQ(parseFile(name, records, &count), 0);
    // Fatal, because the loop below uses count as an index into both the records and the three
    // keys.
    ASSERT_EQ(count, 3);
    for (int i = 0; i < count; ++i) EXPECT_STREQ(records[i].serialNumber, keys[i].serial);
    char version[TESSARY_VERSION_TEXT_SIZE] = "unset";
    EXPECT_EQ(prodSrvVer(version), 0);
    EXPECT_STREQ(version, "8.31");
}

INSTANTIATE_TEST_SUITE_P(Folders, ServerFolder, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });
