// The host's predictions of Tessary.dll held against the real module: each
// row is one fact the host reads the module by (host/module/ModuleContract)
// and the state in which the module shows it. A prediction that drifts from
// the module (a line text, the port it chooses, a bound on the address it
// composes, its test for a 64-bit machine, the document's lock) fails here,
// not as a wrong verdict of the doctor.
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DocumentLock.h"
#include "ImportPatch.h"
#include "LoopbackServer.h"
#include "MachineFacts.h"
#include "ModuleContract.h"
#include "ModuleFixture.h"
#include "ScopedEnvironment.h"
#include "StdoutCapture.h"
#include "tessary.h"

using namespace testing_support;

namespace {

std::vector<diag::ModuleLine> HostLines(const ReportCapture& capture) {
    std::vector<diag::ModuleLine> lines;
    for (const CapturedRecord& record : capture.records()) {
        if (record.kind == VESTRIAL_RECORD_LINE) lines.push_back({record.level, record.text, record.tag, record.version});
    }
    return lines;
}

std::string Document(const std::string& version, const std::vector<std::string>& serials) {
    std::string text = "<?xml version=\"1.0\"?>\n<KeysInfo>\n<ServerVersion>" + version + "</ServerVersion>\n";
    for (const std::string& serial : serials) {
        text += "<KeyDetails><KeyType>1</KeyType><SerialNumber>" + serial +
                "</SerialNumber><HardLimit></HardLimit><LicenseInUse>0</LicenseInUse><PartNumber>P</PartNumber>"
                "</KeyDetails>\n";
    }
    return text + "</KeysInfo>\n";
}

class Contract : public ModuleFixture {
protected:
    int Details(std::string keyType, std::string host) {
        const auto details = module_.require<TessaryGetNetworkServerDetailsFn>("GetNetworkServerDetails");
        int counts[3] = {};
        return details != nullptr ? details(&keyType[0], &host[0], &counts[0], &counts[1], &counts[2]) : -100;
    }
};

// --- the lines the host reads back ------------------------------------------

// What the server inquiry's lines carry, as the host reads them, against
// the document a loopback server gave.
struct ServerLinesCase {
    const char* name;
    const char* address;
    std::string keyType;
    std::string version;
    std::vector<std::string> serials;
};

void PrintTo(const ServerLinesCase& c, std::ostream* out) { *out << c.name; }

const ServerLinesCase kServerLines[] = {
    {"Vantorix", "127.0.41.1", "Vantorix", "8.5.1", {"3F2A0B11", "51C4D7E2"}},
    {"OtherKeyType", "127.0.41.2", "Quorvane", "5.2", {"00000001"}},
    {"VersionWithSpacesAndTheInfix", "127.0.41.3", "Vantorix", " 12 is 4 ", {}},
    {"KeyTypeNameHoldsTheInfix", "127.0.41.4", "a is b", "7", {"A"}},
    {"EmptyVersionAndSerial", "127.0.41.5", "Vantorix", "", {""}},
};

class ContractServerLines : public Contract, public testing::WithParamInterface<ServerLinesCase> {};

TEST_P(ContractServerLines, CarryTheVersionAndSerialsAsTheHostReadsThem) {
    const ServerLinesCase& c = GetParam();
    testing_support::HttpRoutes routes;
    routes.document = rig::Answer(Document(c.version, c.serials));
    LoopbackServer server(c.address, static_cast<unsigned short>(diag::PortFor(diag::AnsiText::FromUtf8(c.keyType))), routes);
    ASSERT_TRUE(server.listening()) << server.error();

    ASSERT_EQ(Details(c.keyType, c.address), TESSARY_SERVER_OK) << "the server on the port the host predicts answers";
    const std::vector<diag::ModuleLine> lines = HostLines(capture_);
    EXPECT_EQ(diag::ReportedServerVersion(lines, c.keyType), c.version);
    EXPECT_EQ(diag::ReportedSerials(lines), c.serials);
}

INSTANTIATE_TEST_SUITE_P(Documents, ContractServerLines, testing::ValuesIn(kServerLines),
                         [](const testing::TestParamInfo<ServerLinesCase>& info) { return info.param.name; });

// The environment inquiry's line, as the host reads it, against the
// variable the host names.
struct VariableCase {
    const char* name;
    std::optional<std::string> value;
};

void PrintTo(const VariableCase& c, std::ostream* out) { *out << c.name; }

const VariableCase kVariables[] = {
    {"Name", std::string("keys.example")},
    {"Empty", std::string()},
    {"SeveralHundredCharacters", std::string(300, 'k')},
    {"NotSet", std::nullopt},
};

class ContractHostVariable : public Contract, public testing::WithParamInterface<VariableCase> {};

TEST_P(ContractHostVariable, IsTheOneTheModuleReports) {
    const VariableCase& c = GetParam();
    const ScopedEnvironment variable(diag::kHostVariable, c.value);
    const auto environment = module_.require<TessaryGetEnvironmentVarFn>("GetEnvironmentVar");
    ASSERT_NE(environment, nullptr);
    const int result = environment(nullptr);
    EXPECT_EQ(result, c.value ? TESSARY_ENVIRONMENT_REPORTED : TESSARY_ENVIRONMENT_NOT_SET);
    EXPECT_EQ(diag::ReportedHostVariable(HostLines(capture_)), c.value);
}

INSTANTIATE_TEST_SUITE_P(Values, ContractHostVariable, testing::ValuesIn(kVariables),
                         [](const testing::TestParamInfo<VariableCase>& info) { return info.param.name; });

// --- the addresses a server inquiry opens -----------------------------------

std::vector<std::string> openedUrls;

HINTERNET WINAPI UnansweredOpenUrl(HINTERNET, LPCSTR url, LPCSTR, DWORD, DWORD, DWORD_PTR) {
    openedUrls.push_back(url);
    ::SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    return nullptr;
}

// The host's base address for a host name, and whether the module opens it:
// the port chosen by the key type name, the host taken whole, the one bound
// on the address's length.
struct AddressCase {
    const char* name;
    std::string keyType;
    std::string host;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

// A host name of `length` characters, in labels of at most 63.
std::string NameOf(std::size_t length) {
    std::string name;
    while (name.size() < length) name += (name.size() % 64 == 63) ? '.' : 'k';
    name.back() = 'z';
    return name;
}

// The longest host whose base address the module still opens.
const std::size_t kLongestOpenedHost =
    TESSARY_LONGEST_ADDRESS - std::string(TESSARY_ADDRESS_SCHEME ":6002/").size();

std::vector<AddressCase> AddressCases() {
    return {
        {"Vantorix", "Vantorix", "keys.example"},
        {"LowerCaseVantorix", "vantorix", "keys.example"},
        {"TrailingSpace", "Vantorix ", "keys.example"},
        {"EmptyKeyType", "", "keys.example"},
        {"OtherKeyType", "Quorvane", "keys.example"},
        {"ThirtySevenCharacters", "Vantorix", NameOf(37)},
        {"FortyFourCharacters", "Quorvane", NameOf(44)},
        {"TwoHundredFiftyFiveCharacters", "Vantorix", NameOf(255)},
        {"LongestAddress", "Vantorix", NameOf(kLongestOpenedHost)},
        {"OnePastTheLongestAddress", "Vantorix", NameOf(kLongestOpenedHost + 1)},
        {"TwoThousandCharacters", "Vantorix", NameOf(2000)},
    };
}

class ContractAddresses : public Contract, public testing::WithParamInterface<AddressCase> {};

TEST_P(ContractAddresses, AreTheOnesTheModuleOpens) {
    const AddressCase& c = GetParam();
    const rig::ImportPatch open(module_.handle(), "wininet.dll", "InternetOpenUrlA",
                                reinterpret_cast<const void*>(&UnansweredOpenUrl));
    ASSERT_TRUE(open.applied());
    openedUrls.clear();
    EXPECT_EQ(Details(c.keyType, c.host), TESSARY_SERVER_NO_ANSWER);
    const diag::AnsiText host = diag::AnsiText::FromUtf8(c.host);
    const diag::AnsiText keyType = diag::AnsiText::FromUtf8(c.keyType);
    const std::string base = diag::BaseAddress(host, keyType);
    const std::vector<std::string> predicted =
        diag::AddressOpened(host, keyType) ? std::vector<std::string>{base} : std::vector<std::string>{};
    EXPECT_EQ(openedUrls, predicted);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ContractAddresses, testing::ValuesIn(AddressCases()),
                         [](const testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

TEST_F(Contract, DocumentAddressIsTheOneTheServerIsAskedFor) {
    const char kAddress[] = "127.0.41.6";
    testing_support::HttpRoutes routes;
    routes.document = rig::Answer(Document("1", {}));
    LoopbackServer server(kAddress, TESSARY_QUORVANE_PORT, routes);
    ASSERT_TRUE(server.listening()) << server.error();
    ASSERT_EQ(Details("Quorvane", kAddress), TESSARY_SERVER_OK);
    const std::string prefix = std::string(TESSARY_ADDRESS_SCHEME) + kAddress + ":" +
                               std::to_string(TESSARY_QUORVANE_PORT);
    const std::string document = diag::DocumentAddress(diag::AnsiText::FromUtf8(kAddress), diag::AnsiText::FromUtf8("Quorvane"));
    ASSERT_EQ(document.compare(0, prefix.size(), prefix), 0) << document;
    EXPECT_EQ(server.requestLines(),
              (std::vector<std::string>{"GET / HTTP/1.1", "GET " + document.substr(prefix.size()) + " HTTP/1.1"}));
}

// --- the driver inquiries' test for a 64-bit machine -------------------------

struct IdentifierCase {
    const char* name;
    std::string identifier;
};

void PrintTo(const IdentifierCase& c, std::ostream* out) { *out << c.name; }

std::vector<IdentifierCase> IdentifierCases() {
    return {
        {"Amd64", "AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD"},
        {"Intel64", "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel"},
        {"Em64t", "EM64T Family 6 Model 15 Stepping 6, GenuineIntel"},
        {"Itanium", "IA64 Family 7 Model 0 Stepping 0, GenuineIntel"},
        {"X86", "x86 Family 6 Model 158 Stepping 10, GenuineIntel"},
        {"LowerCase", "amd64 Family 25"},
        {"ShorterThanThePrefix", "AMD"},
        // Longer than a first expansion's room: the module expands it again.
        {"LongerThanTheFirstRoom", "AMD64 " + std::string(400, 'f')},
    };
}

class ContractMachineTest : public testing::TestWithParam<IdentifierCase> {
protected:
    TessaryModule module_;
};

TEST_P(ContractMachineTest, IsTheOneTheHostPredicts) {
    const IdentifierCase& c = GetParam();
    const ScopedEnvironment identifier(TESSARY_MACHINE_VARIABLE, c.identifier);
    const auto usb = module_.require<TessaryGetUSBDriverStatusFn>("GetUSBDriverStatus");
    ASSERT_NE(usb, nullptr);
    std::string console;
    {
        rig::StdoutCapture capture;
        ASSERT_TRUE(capture.active());
        (void)usb();
        console = capture.drain();
    }
    const bool module64 = console.find(TESSARY_CONSOLE_SIXTY_FOUR_BIT) != std::string::npos;
    EXPECT_EQ(diag::ProcessorIdentifier(), c.identifier) << "read as the module reads it";
    EXPECT_EQ(diag::ModuleSees64Bit(diag::ProcessorIdentifier()), module64) << console;
}

INSTANTIATE_TEST_SUITE_P(Identifiers, ContractMachineTest, testing::ValuesIn(IdentifierCases()),
                         [](const testing::TestParamInfo<IdentifierCase>& info) { return info.param.name; });

// --- the stored document's lock --------------------------------------------

// While the host holds the lock on the document, the module's inquiry does
// not store or read it; once the host lets go, it does.
TEST_F(Contract, ServerInquiryWaitsWhileTheHostHoldsTheDocumentsLock) {
    const char kAddress[] = "127.0.41.7";
    testing_support::HttpRoutes routes;
    routes.document = rig::Answer(Document("9", {"ABCDEF01"}));
    LoopbackServer server(kAddress, TESSARY_VANTORIX_PORT, routes);
    ASSERT_TRUE(server.listening()) << server.error();

    std::optional<rig::DocumentLock> held;
    held.emplace(::CreateFileA(DocumentPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(held->file(), INVALID_HANDLE_VALUE);
    std::atomic<int> result{-1};
    std::thread inquiry([&] { result = Details("Vantorix", kAddress); });
    // The module opens the document's address before it waits for the lock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.requestCount() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(result.load(), -1) << "the inquiry went on under the host's lock";
    EXPECT_TRUE(capture_.lines().empty());
    held.reset();
    inquiry.join();
    EXPECT_EQ(result.load(), TESSARY_SERVER_OK);
    EXPECT_EQ(diag::ReportedSerials(HostLines(capture_)), std::vector<std::string>{"ABCDEF01"});
}

}  // namespace
