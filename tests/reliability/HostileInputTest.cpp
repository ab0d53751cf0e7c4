// Hostile inputs, one line per case with the result it must give: null and
// 1 MiB texts for every text argument, a 1 MiB KHX_HOST, registry values of
// 64 KiB and of the wrong type, 255-character subkey names, documents of
// 1 GiB, of random bytes, with NUL and 0x1A bytes, with 10 000 keys and 16 MiB of tiny keys, with
// unterminated tags, and servers that reset mid-body, send more than they
// declare, answer with garbage or with more than the module stores. Output buffers end at an inaccessible
// page. Every case, besides its result: no crash, nothing written outside
// the caller's buffers, redirection back on, nothing left open, memory flat.
//
// The table is one; the suite is built three times, once for each machine
// lock (HOSTILE_GROUP), so cases that touch drivers or services run apart
// from the suites that change them.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GuardedMemory.h"
#include "ImportLedger.h"
#include "ImportPatch.h"
#include "KeyServers.h"
#include "MachineRegistry.h"
#include "MachineServices.h"
#include "ThreeKeyDocument.h"
#include "Owners.h"
#include "ProcessGauges.h"
#include "ScopedEnvironment.h"
#include "ScopedTempDir.h"
#include "TessaryModule.h"
#include "WineExpectations.h"
#include "vestrial.h"
#include "tessary.h"

using rig::GuardedMemory;
using rig::GuardedText;
using rig::ModuleExports;
using testing_support::OnWine;
using testing_support::ScopedEnvironment;

namespace {

enum Group { Documents = 0, Drivers = 1, Services = 2 };

constexpr std::size_t kMiB = 1024 * 1024;
constexpr long long kGiB = 1024LL * 1024 * 1024;

bool LongRun() {
    const char* text = std::getenv("TESSARY_LONG");
    return text != nullptr && std::strcmp(text, "1") == 0;
}

// What the module reported during a case: how many lines, and the longest.
struct LineTally {
    unsigned long lines = 0;
    std::size_t longest = 0;
    std::vector<std::string> heads;  // the first 80 characters of each line
    std::string driverVersion;       // the driver version line's value, whole
};
LineTally tally;
int __cdecl TallySink(void*, const VestrialRecord* record) {
    if (record->kind != VESTRIAL_RECORD_LINE) return 0;
    ++tally.lines;
    const std::size_t length = std::strlen(record->text);
    if (length > tally.longest) tally.longest = length;
    tally.heads.emplace_back(record->text, length < 80 ? length : 80);
    const std::size_t prefix = std::strlen(TESSARY_LINE_DRIVER_VERSION_PREFIX);
    if (std::strncmp(record->text, TESSARY_LINE_DRIVER_VERSION_PREFIX, prefix) == 0)
        tally.driverVersion.assign(record->text + prefix);
    return 0;
}
bool Reported(const char* head) {
    for (const std::string& h : tally.heads)
        if (h.find(head) != std::string::npos) return true;
    return false;
}

// The first line that carries `c`, as far as its head goes; empty: none.
std::string HeadWith(char c) {
    for (const std::string& h : tally.heads)
        if (h.find(c) != std::string::npos) return h;
    return {};
}

// Documents that would draw a passing run over a failing one on a
// terminal (a fake tally after a cleared screen; a hidden part number): the
// module hands their texts on as they are, and the host shows each control
// as an escape (the doctor's suite runs both on a terminal).
std::string FakePassDocument(const std::string& version, const std::string& part) {
    return "<KeysInfo><ServerVersion>" + version +
           "</ServerVersion><KeyDetails><KeyType>0</KeyType><SerialNumber>3F2A0B11</SerialNumber><HardLimit>5"
           "</HardLimit><LicenseInUse>5</LicenseInUse><PartNumber>" + part + "</PartNumber></KeyDetails></KeysInfo>";
}
const std::string kFakeTally = "5 ok, 0 warning, 0 failure, 0 not applicable: no area failed";

bool connected = true;
BOOL WINAPI FakeConnectedState(LPDWORD kind, DWORD) {
    if (kind != nullptr) *kind = 0;
    return connected ? TRUE : FALSE;
}

using Holder = std::shared_ptr<void>;
using Setup = std::function<std::vector<Holder>()>;
using Run = std::function<std::string(const ModuleExports&)>;

struct HostileCase {
    Group group;
    const char* name;
    Setup setup;
    Run run;
    const char* expected;  // the result, exactly
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::string N(long long n) { return std::to_string(n); }

// ---- documents -------------------------------------------------------------

void WriteDocument(const std::string& bytes) { testing_support::WriteFileBytes("keyinfo.xml", bytes); }

// `head` followed by zero bytes to `size` in all, without writing them: a
// sparse file where the file system has them, cheap everywhere.
void WriteLongDocument(const std::string& head, long long size) {
    HANDLE f = ::CreateFileA("keyinfo.xml", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD unused = 0;
    ::DeviceIoControl(f, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    DWORD written = 0;
    ::WriteFile(f, head.data(), static_cast<DWORD>(head.size()), &written, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = size;
    ::SetFilePointerEx(f, end, nullptr, FILE_BEGIN);
    ::SetEndOfFile(f);
    ::CloseHandle(f);
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(engine() & 0xFF);
    return bytes;
}

std::string Key(const char* type, const std::string& serial = "12345678") {
    return std::string("<KeyDetails><KeyType>") + type + "</KeyType><SerialNumber>" + serial +
           "</SerialNumber><HardLimit>5</HardLimit><LicenseInUse>1</LicenseInUse><PartNumber>P1</PartNumber>"
           "</KeyDetails>\n";
}

std::string Head(const char* version = "7.1.0") {
    return std::string("<?xml version=\"1.0\"?>\n<KeysInfo><ServerVersion>") + version + "</ServerVersion>\n";
}

std::string ManyKeys(int n) {
    std::string doc = Head();
    for (int i = 0; i < n; ++i) doc += Key("0");
    return doc + "</KeysInfo>\n";
}

// The largest document the module stores, to its last byte, all of it keys
// of a type alone: some 370,000 of them.
std::string TinyKeys() {
    constexpr char kTinyKey[] = "<KeyDetails><KeyType>0</KeyType></KeyDetails>";
    std::string doc = Head();
    const std::size_t room = TESSARY_LARGEST_KEY_DOCUMENT - doc.size() - std::strlen("</KeysInfo>\n");
    doc.reserve(TESSARY_LARGEST_KEY_DOCUMENT);
    for (std::size_t i = 0; i < room / (sizeof kTinyKey - 1); ++i) doc += kTinyKey;
    doc.append(room % (sizeof kTinyKey - 1), '\n');
    return doc + "</KeysInfo>\n";
}

// ProdSrvVer into a 10-byte buffer that ends at a guard page (the size the
// server export passes): "0 'text'", with "spoiled" when it wrote in front.
std::string GuardedVersion(const ModuleExports& e) {
    GuardedMemory version(10);
    std::memset(version.data(), 'U', version.size());
    const int result = e.prodSrvVer(version.data());
    if (!version.frontIntact()) return "spoiled";
    if (std::memchr(version.data(), '\0', version.size()) == nullptr) return "unterminated";
    return N(result) + " '" + version.data() + "'";
}

bool FieldsTerminated(const keyInfo& k) {
    return std::memchr(k.serialNumber, 0, sizeof k.serialNumber) && std::memchr(k.hardLimit, 0, sizeof k.hardLimit) &&
           std::memchr(k.licenseInUse, 0, sizeof k.licenseInUse) && std::memchr(k.typeCode, 0, sizeof k.typeCode) &&
           std::memchr(k.partNumber, 0, sizeof k.partNumber);
}

// ParseFile into ten records and a count, each ending at a guard page:
// "0 count TYPES... serial-of-first".
std::string GuardedKeys(const ModuleExports& e, char* keyTypeName) {
    GuardedMemory records(TESSARY_KEY_RECORDS * sizeof(keyInfo));
    GuardedMemory count(sizeof(int));
    std::memset(records.data(), 0, records.size());
    *count.as<int>() = -7;
    const int result = e.parseFile(keyTypeName, records.as<keyInfo>(), count.as<int>());
    if (!records.frontIntact() || !count.frontIntact()) return "spoiled";
    const int n = *count.as<int>();
    std::string text = N(result) + " " + N(n);
    for (int i = 0; i < n && i < TESSARY_KEY_RECORDS; ++i) {
        const keyInfo& k = records.as<keyInfo>()[i];
        if (!FieldsTerminated(k)) return text + " unterminated field";
        text += std::string(" ") + k.typeCode;
    }
    if (n > 0 && n <= TESSARY_KEY_RECORDS) text += std::string(" ") + records.as<keyInfo>()[0].serialNumber;
    return text;
}

std::string Keys(const ModuleExports& e, const char* name = "Vantorix") {
    GuardedText text(name);
    return GuardedKeys(e, text.get());
}

// ---- the server ------------------------------------------------------------

using rig::HttpReply;
using rig::HttpRequest;

std::vector<Holder> Serve(const char* address, const rig::HttpResponder& answer) {
    connected = true;
    return testing_support::KeyServers(address, answer);
}

// The document for the document's path, a short page for the root.
rig::HttpResponder Document(HttpReply document) {
    return [document](const HttpRequest& request) {
        return request.path == "/keyinfo.xml" ? document : rig::Answer("<html>key server</html>");
    };
}

// GetNetworkServerDetails with the counters at guard pages:
// "result vtx/zdl/zqw", "spoiled" when a counter was written in front of.
std::string Details(const ModuleExports& e, char* keyTypeName, char* serverHost) {
    GuardedMemory vtx(sizeof(int)), zdl(sizeof(int)), zqw(sizeof(int));
    *vtx.as<int>() = *zdl.as<int>() = *zqw.as<int>() = -7;
    const int result = e.getNetworkServerDetails(keyTypeName, serverHost, vtx.as<int>(), zdl.as<int>(), zqw.as<int>());
    if (!vtx.frontIntact() || !zdl.frontIntact() || !zqw.frontIntact()) return "spoiled";
    return N(result) + " " + N(*vtx.as<int>()) + "/" + N(*zdl.as<int>()) + "/" + N(*zqw.as<int>());
}

// The same with both texts ending at a guard page.
std::string GuardedDetails(const ModuleExports& e, const std::string& keyTypeName, const std::string& serverHost) {
    GuardedText name(keyTypeName), host(serverHost);
    return Details(e, name.get(), host.get());
}

// The document's size on disk after a case, in bytes.
long long StoredSize() {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA("keyinfo.xml", GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// How much of the server's document is stored.
std::string StoredPart() {
    const long long stored = StoredSize();
    return " stored " + (stored == TESSARY_LARGEST_KEY_DOCUMENT ? std::string("the largest document") : N(stored));
}

// The module's reads of the answer, watched: once one has delivered bytes,
// the next sets the event as it begins, and a reply held on it may end its
// connection while that read waits.
HANDLE nextRead = nullptr;
bool delivered = false;
decltype(&::InternetReadFile) realInternetReadFile = nullptr;
BOOL WINAPI SignallingInternetReadFile(HINTERNET file, LPVOID buffer, DWORD size, LPDWORD read) {
    if (delivered) ::SetEvent(nextRead);
    const BOOL ok = realInternetReadFile(file, buffer, size, read);
    if (ok && *read > 0) delivered = true;
    return ok;
}
class BodyReadSignal {
public:
    BodyReadSignal()
        : event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          patch_(::GetModuleHandleA("Tessary.dll"), "wininet.dll", "InternetReadFile",
                 reinterpret_cast<const void*>(&SignallingInternetReadFile)) {
        EXPECT_TRUE(event_ && patch_.applied()) << "the module's reads cannot be watched";
        nextRead = event_.get();
        delivered = false;
        realInternetReadFile = patch_.original<decltype(&::InternetReadFile)>();
    }
    HANDLE event() const { return event_.get(); }

private:
    rig::UniqueKernelHandle event_;
    rig::ImportPatch patch_;
};

// What the module asks of each read of a download.
constexpr std::size_t kModuleReadSize = 4096;

// Long enough for a read that has begun to be waiting for the next bytes.
constexpr DWORD kWhileTheReadWaits = 300;

// A server whose document declares more than it sends: one read's worth,
// and the connection is reset while the module's next read waits, so that
// nothing sent is left for the reset to overtake and the read meets it
// (Wine's WinINet takes a reset that came before the read for an end).
// The signal is the last holder, let go after the servers that wait on it
// (a vector's elements are destroyed first to last).
std::vector<Holder> ResetAfterOneRead(const char* address) {
    auto signal = std::make_shared<BodyReadSignal>();
    const HttpReply cut = rig::AnswerLongerThanDeclared(std::string(kModuleReadSize, '<'), 3 * kModuleReadSize);
    std::vector<Holder> held =
        Serve(address, Document(rig::EndOnceSet(rig::ResetAfter(cut), signal->event(), kWhileTheReadWaits)));
    held.push_back(signal);
    return held;
}

// A document of `size` bytes: a three-key head, then filler, made piece by
// piece as it is sent.
HttpReply LongDocument(long long size) {
    HttpReply reply = rig::Answer(testing_support::kThreeKeyDocument);
    reply.paddedSize = size;
    return reply;
}

// ---- drivers and services --------------------------------------------------

constexpr char kSystemDriverKey[] = TESSARY_SYSTEM_DRIVER_KEY;
constexpr char kUsbClassKey[] = TESSARY_USB_CLASS_KEY;
constexpr char k32Bit[] = "x86 Family 6 Model 158 Stepping 10, GenuineIntel";
constexpr char k64Bit[] = "AMD64 Family 25 Model 33 Stepping 0, AuthenticAMD";

Holder Identifier(const char* value) {
    return std::make_shared<ScopedEnvironment>("PROCESSOR_IDENTIFIER", std::optional<std::string>(value));
}

std::vector<Holder> SystemDriverVersion(DWORD type, const std::string& data, const char* machine = k32Bit) {
    auto key = std::make_shared<rig::ScopedRegistryKey>(kSystemDriverKey);
    EXPECT_TRUE(key->setValue("CurrentVersion", type, data)) << "the value could not be made";
    return {key, Identifier(machine)};
}

std::vector<Holder> UsbInstance(const std::string& subkey, DWORD type, const std::string& description) {
    auto key = std::make_shared<rig::ScopedRegistryKey>(std::string(kUsbClassKey) + "\\" + subkey);
    EXPECT_TRUE(key->setValue("DriverDesc", type, description)) << "the subkey could not be made";
    return {key, Identifier(k32Bit)};
}

std::string WithLines(int result) {
    return N(result) + " lines " + N(static_cast<long long>(tally.lines)) + " longest " +
           N(static_cast<long long>(tally.longest)) + (Reported(TESSARY_LINE_NOT_REGISTERED) ? " unregistered" : "");
}

// The same and the driver version line's value, as hexadecimal bytes.
std::string WithDriverVersion(int result) {
    std::string bytes;
    char hex[4];
    for (const unsigned char c : tally.driverVersion) {
        std::snprintf(hex, sizeof hex, " %02x", c);
        bytes += hex;
    }
    return WithLines(result) + " version" + bytes;
}

std::string ServiceStatus(const ModuleExports& e, const std::string& text) {
    GuardedText argument(text);
    return N(e.getServiceStatus(argument.get()));
}

std::vector<Holder> NoServices() {
    rig::RemoveService(TESSARY_PROTECTION_SERVICE);
    rig::RemoveService(TESSARY_KEYS_SERVICE);
    return {};
}

std::vector<Holder> Nothing() { return {}; }

// A variable in the C runtime's own table (what getenv reads) longer than
// the system lets an environment variable be (32767 characters): a host
// can still have one. The table entry is pointed at the long text.
class RuntimeVariable {
public:
    RuntimeVariable(const char* name, const std::string& value)
        : assignment_(std::string(name) + "=" + value), placeholder_(std::string(name) + "=placeholder") {
        ScopedEnvironment::Set(name, std::string("placeholder"));
        for (char** entry = _environ; entry != nullptr && *entry != nullptr; ++entry) {
            if (placeholder_ == *entry) {
                entry_ = entry;
                held_ = *entry;
                *entry = &assignment_[0];
                break;
            }
        }
        name_ = name;
    }
    ~RuntimeVariable() {
        if (entry_ != nullptr) *entry_ = held_;
        ScopedEnvironment::Set(name_, std::nullopt);
    }
    RuntimeVariable(const RuntimeVariable&) = delete;
    RuntimeVariable& operator=(const RuntimeVariable&) = delete;

private:
    std::string assignment_, placeholder_, name_;
    char** entry_ = nullptr;
    char* held_ = nullptr;
};

const std::string kMiBOf(char c) { return std::string(kMiB, c); }

// A key of type 0 with its serial and counts as written.
std::string CountedKey(const std::string& serial, const std::string& hardLimit, const std::string& inUse) {
    return "<KeyDetails><KeyType>0</KeyType><SerialNumber>" + serial + "</SerialNumber><HardLimit>" + hardLimit +
           "</HardLimit><LicenseInUse>" + inUse + "</LicenseInUse><PartNumber>P1</PartNumber></KeyDetails>\n";
}

// Two whole answers on one connection, as one stream of bytes.
std::string TwoAnswers() {
    const std::string document = testing_support::kThreeKeyDocument;
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + N(static_cast<long long>(document.size())) +
        "\r\n\r\n" + document;
    return answer + answer;
}

// The stored document's size against the first answer's body and all the
// bytes that followed the first head.
std::string StoredOfTwoAnswers() {
    const long long body = static_cast<long long>(std::strlen(testing_support::kThreeKeyDocument));
    const long long stored = StoredSize();
    const long long rest = static_cast<long long>(TwoAnswers().size() / 2) + body;
    return stored == body ? " stored the first" : stored == rest ? " stored both" : " stored " + N(stored);
}

std::vector<Holder> Redirecting(const char* address, const char* target) {
    std::vector<Holder> held = Serve(target, Document(rig::Answer(testing_support::kThreeKeyDocument)));
    const std::string to = std::string("http://") + target + ":6002/keyinfo.xml";
    std::vector<Holder> first = Serve(address, Document(rig::Garbage("HTTP/1.0 302 Found\r\nLocation: " + to +
                                                                      "\r\nContent-Length: 0\r\n\r\n")));
    held.insert(held.end(), first.begin(), first.end());
    return held;
}

// clang-format off
const HostileCase kCases[] = {
    // GetEnvironmentVar: the argument is never read; the value is reported whole.
    {Documents, "EnvironmentNullArgument1MiBValue",
     [] { return std::vector<Holder>{std::make_shared<RuntimeVariable>("KHX_HOST", kMiBOf('h'))}; },
     [](const ModuleExports& e) { return WithLines(e.getEnvironmentVar(nullptr)); },
     "0 lines 1 longest 1048587"},
    {Documents, "Environment1MiBArgument",
     [] { return std::vector<Holder>{std::make_shared<ScopedEnvironment>("KHX_HOST", std::nullopt)}; },
     [](const ModuleExports& e) { GuardedText t(kMiBOf('a')); return WithLines(e.getEnvironmentVar(t.get())); },
     "-1 lines 0 longest 0"},

    // ProdSrvVer: at most nine characters and the terminator in a 10-byte buffer.
    {Documents, "VersionLongerThanTheBuffer", [] { WriteDocument(Head(std::string(400, 'v').c_str())); return Nothing(); },
     GuardedVersion, "0 'vvvvvvvvv'"},
    {Documents, "VersionOfNineCharacters", [] { WriteDocument(Head("123456789")); return Nothing(); },
     GuardedVersion, "0 '123456789'"},
    {Documents, "VersionInADocumentOf1GiB", [] { WriteLongDocument(Head(), kGiB); return Nothing(); },
     GuardedVersion, "0 '7.1.0'"},
    {Documents, "VersionInRandomBytes", [] { WriteDocument(RandomBytes(kMiB, 8)); return Nothing(); },
     GuardedVersion, "0 ''"},
    {Documents, "VersionBehindANulByte", [] { WriteDocument(std::string("<KeysInfo>\0", 11) + Head()); return Nothing(); },
     GuardedVersion, "0 ''"},
    // The document is read as bytes: 0x1A is a byte like any other.
    {Documents, "VersionBehindA0x1AByte", [] { WriteDocument("<KeysInfo>\x1A" + Head()); return Nothing(); },
     GuardedVersion, "0 '7.1.0'"},
    {Documents, "VersionUnterminated", [] { WriteDocument("<KeysInfo><ServerVersion>7.1.0"); return Nothing(); },
     GuardedVersion, "0 ''"},
    {Documents, "VersionIntoANullBuffer", [] { WriteDocument(Head()); return Nothing(); },
     [](const ModuleExports& e) { return N(e.prodSrvVer(nullptr)); }, "0"},
    {Documents, "VersionWhenTheDocumentIsAFolder", [] { ::CreateDirectoryA("keyinfo.xml", nullptr); return Nothing(); },
     GuardedVersion, "0 ''"},

    // ParseFile: ten records at most, every field terminated within its width.
    {Documents, "KeysNullKeyTypeName", [] { WriteDocument(ManyKeys(2)); return Nothing(); },
     [](const ModuleExports& e) { return GuardedKeys(e, nullptr); }, "0 2 VTX VTX 12345678"},
    {Documents, "Keys1MiBKeyTypeName", [] { WriteDocument(ManyKeys(2)); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e, kMiBOf('V').c_str()); }, "0 2 VTX VTX 12345678"},
    {Documents, "Keys10000Elements", [] { WriteDocument(ManyKeys(10000)); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 10 VTX VTX VTX VTX VTX VTX VTX VTX VTX VTX 12345678"},
    {Documents, "KeysInTheLargestDocumentOfTinyKeys", [] { WriteDocument(TinyKeys()); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 10 VTX VTX VTX VTX VTX VTX VTX VTX VTX VTX "},
    {Documents, "KeysInADocumentOf1GiB", [] { WriteLongDocument(testing_support::kThreeKeyDocument, kGiB); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 3 VTX ZDL ZQW 11111111"},
    {Documents, "KeysInRandomBytes", [] { WriteDocument(RandomBytes(kMiB, 9)); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 0"},
    {Documents, "KeysAmongRandomBytes",
     [] { WriteDocument(Head() + Key("1") + RandomBytes(300, 10) + Key("3") + RandomBytes(4096, 11) + "</KeysInfo>"); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 1 ZDL 12345678"},
    // A NUL ends the first piece only: the next pass reads on from byte 12.
    {Documents, "KeysBehindANulByte", [] { WriteDocument(std::string("<KeysInfo>\0", 11) + ManyKeys(3)); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 3 VTX VTX VTX 12345678"},
    {Documents, "KeysBehindA0x1AByte", [] { WriteDocument("<KeysInfo>\x1A" + ManyKeys(3)); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 3 VTX VTX VTX 12345678"},
    {Documents, "KeysWithUnterminatedTags",
     [] { WriteDocument(Head() + "<KeyDetails><KeyType>0</KeyType><SerialNumber>123"); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 0"},
    {Documents, "KeysWithUnterminatedValues",
     [] { WriteDocument(Head() + "<KeyDetails><KeyType>0<SerialNumber>123<HardLimit>4</KeyDetails>\n</KeysInfo>"); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 0"},
    {Documents, "KeysWithValuesLongerThanTheirFields",
     [] { WriteDocument(Head() + "<KeyDetails><KeyType>1</KeyType><SerialNumber>" + std::string(200, 's') +
                        "</SerialNumber><HardLimit>" + std::string(40, '9') + "</HardLimit><LicenseInUse>123</LicenseInUse>"
                        "<PartNumber>" + std::string(30, 'p') + "</PartNumber></KeyDetails>\n</KeysInfo>\n"); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 1 ZDL ssssssss"},
    // Serials longer than the record keeps, alike in their first 8
    // characters; counts past what a signed sum holds; a comment of 256 KiB
    // behind the first key (Wine's XmlLite faults on it, the readers do not).
    {Documents, "KeysWithSerialsTheRecordCutsAlike",
     [] { WriteDocument(Head() + CountedKey("ABCDEFGH01", "10", "1") + CountedKey("ABCDEFGH02", "10", "10") + "</KeysInfo>\n"); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 2 VTX VTX ABCDEFGH"},
    {Documents, "KeysWithHugeCounts",
     [] { WriteDocument(Head() + CountedKey("12345678", "999999999999999999", "999999999999999998") + "</KeysInfo>\n"); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 1 VTX 12345678"},
    {Documents, "KeysBeforeA256KiBComment",
     [] { WriteDocument(Head() + Key("0") + "<!--" + std::string(256 * 1024, 'c') + "-->\n" + Key("1") + "</KeysInfo>\n"); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 1 VTX 12345678"},
    {Documents, "KeysWhenTheDocumentIsAFolder", [] { ::CreateDirectoryA("keyinfo.xml", nullptr); return Nothing(); },
     [](const ModuleExports& e) { return Keys(e); }, "0 0"},

    // GetNetworkServerDetails: texts, and servers that misbehave.
    {Documents, "ServerNullKeyTypeName",
     [] { return Serve("127.0.8.20", Document(rig::Answer(testing_support::kThreeKeyDocument))); },
     [](const ModuleExports& e) { GuardedText host("127.0.8.20"); return Details(e, nullptr, host.get()); }, "0 1/1/1"},
    {Documents, "ServerNullHost", [] { connected = true; return Nothing(); },
     [](const ModuleExports& e) { GuardedText name("Vantorix"); return Details(e, name.get(), nullptr); }, "8 0/0/0"},
    {Documents, "Server1MiBKeyTypeName",
     [] { return Serve("127.0.8.21", Document(rig::Answer(testing_support::kThreeKeyDocument))); },
     [](const ModuleExports& e) { return GuardedDetails(e, kMiBOf('Q'), "127.0.8.21"); }, "0 1/1/1"},
    {Documents, "Server1MiBHost", [] { connected = true; return Nothing(); },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", kMiBOf('a')); }, "8 0/0/0"},
    // A reset between two reads of the body: the download fails, nothing is
    // stored whole (10).
    {Documents, "ServerResetsMidBody", [] { return ResetAfterOneRead("127.0.8.22"); },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", "127.0.8.22"); }, "10 0/0/0"},
    // Windows' WinINet stops at the declared length, Wine's passes on all it
    // got; the module stores what it is given, and the document parses alike.
    {Documents, "ServerSendsMoreThanItDeclares",
     [] { return Serve("127.0.8.23", Document(rig::AnswerLongerThanDeclared(
              testing_support::kThreeKeyDocument + std::string(20000, 'x'),
              static_cast<long long>(std::strlen(testing_support::kThreeKeyDocument))))); },
     [](const ModuleExports& e) {
         const std::string got = GuardedDetails(e, "Vantorix", "127.0.8.23");
         const long long declared = static_cast<long long>(std::strlen(testing_support::kThreeKeyDocument));
         const long long stored = StoredSize();
         return got + (stored == declared ? " stored as declared" : stored == declared + 20000 ? " stored all sent" : " stored " + N(stored));
     },
     OnWine("0 1/1/1 stored all sent", "0 1/1/1 stored as declared")},
    // No answer while WinINet waits for one: Windows' WinINet refuses a close
    // (9), Wine's takes it for an empty document (0); both refuse a reset.
    {Documents, "ServerClosesWithoutAnsweringForTheDocument",
     [] { return Serve("127.0.8.26", Document(rig::CloseWithoutAnswer())); },
     [](const ModuleExports& e) {
         const std::string got = GuardedDetails(e, "Vantorix", "127.0.8.26");
         return got + (Reported(TESSARY_LINE_NO_VANTORIX_KEY) ? " no key line" : "");
     },
     OnWine("0 0/0/0", "9 0/0/0 no key line")},
    {Documents, "ServerResetsInsteadOfTheDocument",
     [] { return Serve("127.0.8.27", Document(rig::ResetWithoutAnswer())); },
     [](const ModuleExports& e) {
         const std::string got = GuardedDetails(e, "Quorvane", "127.0.8.27");
         return got + (Reported(TESSARY_LINE_NO_QUORVANE_KEY) ? " no key line" : "");
     },
     "9 0/0/0 no key line"},
    // Two answers on one connection: Wine's WinINet passes the second on
    // after the first's declared length, head and all, and the readers count
    // both documents' keys; Windows' stops there.
    {Documents, "ServerAnswersTwiceOnOneConnection",
     [] { return Serve("127.0.8.32", Document(rig::Garbage(TwoAnswers()))); },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", "127.0.8.32") + StoredOfTwoAnswers(); },
     OnWine("0 2/2/2 stored both", "0 1/1/1 stored the first")},
    // A redirect to another host is followed: the keys are the other server's.
    {Documents, "ServerRedirectsToAnotherHost", [] { return Redirecting("127.0.8.33", "127.0.8.34"); },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", "127.0.8.33"); }, "0 1/1/1"},
    // NUL bytes in a whole answer: stored whole, as any byte.
    {Documents, "ServerAnswerHoldingNulBytes",
     [] { return Serve("127.0.8.35", Document(rig::Answer(std::string(testing_support::kThreeKeyDocument) + std::string(4, '\0')))); },
     [](const ModuleExports& e) {
         const long long whole = static_cast<long long>(std::strlen(testing_support::kThreeKeyDocument)) + 4;
         return GuardedDetails(e, "Vantorix", "127.0.8.35") + (StoredSize() == whole ? " stored whole" : " stored " + N(StoredSize()));
     },
     "0 1/1/1 stored whole"},
    {Documents, "ServerAnswersWithGarbage",
     [] { return Serve("127.0.8.24", [](const HttpRequest&) { return rig::Garbage(RandomBytes(5000, 24)); }); },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", "127.0.8.24"); }, "0 0/0/0"},  // a headerless answer, stored
    // The module stores no more than the largest document: a longer answer
    // (1 GiB in the long run) ends the download as a failed read does, with
    // that much kept.
    {Documents, "ServerDocumentAsLargeAsStored",
     [] { return Serve("127.0.8.25", Document(LongDocument(TESSARY_LARGEST_KEY_DOCUMENT))); },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", "127.0.8.25") + StoredPart(); },
     "0 1/1/1 stored the largest document"},
    {Documents, "ServerDocumentOfTinyKeysAsLargeAsStored",
     [] { return Serve("127.0.8.29", Document(rig::Answer(TinyKeys()))); },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", "127.0.8.29") + StoredPart(); },
     "0 10/0/0 stored the largest document"},
    {Documents, "ServerDocumentDrawingAFakeTally",
     [] {
         return Serve("127.0.8.30", Document(rig::Answer(FakePassDocument("\x1b[2J\x1b[H" + kFakeTally + "\x1b[8m",
                                                                           "KV1000-01"))));
     },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", "127.0.8.30") + " " + HeadWith('\x1b'); },
     "0 1/0/0 \n\nServer Version for Vantorix is \x1b[2J\x1b[H5 ok, 0 warning, 0 failure, 0 not applic"},
    {Documents, "ServerDocumentHidingItsPartNumber",
     [] { return Serve("127.0.8.31", Document(rig::Answer(FakePassDocument("\x1b[2J\x1b[H", "\x1b[8m\xe2\x80\xae" "AB12")))); },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", "127.0.8.31") + " " + HeadWith('\x1b'); },
     "0 1/0/0 \n\nServer Version for Vantorix is \x1b[2J\x1b[H"},
    {Documents, "ServerDocumentLargerThanStored",
     [] { return Serve("127.0.8.28", Document(LongDocument(LongRun() ? kGiB : TESSARY_LARGEST_KEY_DOCUMENT + 1LL))); },
     [](const ModuleExports& e) { return GuardedDetails(e, "Vantorix", "127.0.8.28") + StoredPart(); },
     "10 0/0/0 stored the largest document"},

    // Driver exports: the registry values they read, hostile. A version is
    // reported whole however long, a value of any type up to its first NUL,
    // a description matches only within 255 bytes, a subkey name of 254
    // characters is examined and one of 255 passed over. The longest other
    // line is the parallel port's (61).
    {Drivers, "SystemDriverVersionOf64KiB", [] { return SystemDriverVersion(REG_SZ, std::string(64 * 1024, '7') + '\0'); },
     [](const ModuleExports& e) { return WithLines(e.getUSBDriverStatus()); },
     "48 lines 4 longest 65561"},
    {Drivers, "SystemDriverVersionOfTheWrongType", [] { return SystemDriverVersion(REG_DWORD, std::string("\x07\0\0\0", 4)); },
     [](const ModuleExports& e) { return WithDriverVersion(e.getParallelDriverStatus()); },
     "48 lines 4 longest 61 version 07"},
    {Drivers, "SystemDriverVersionOf255BytesWithoutNul", [] { return SystemDriverVersion(REG_BINARY, std::string(255, 'b')); },
     [](const ModuleExports& e) { return WithLines(e.getDriverStatus()); },
     "48 lines 6 longest 280"},
    {Drivers, "SystemDriverVersionOf64KiBOnA64BitMachine",
     [] { return SystemDriverVersion(REG_EXPAND_SZ, std::string(64 * 1024, '6') + '\0', k64Bit); },
     [](const ModuleExports& e) { return WithLines(e.getDriverStatus()); },
     "48 lines 6 longest 65561"},
    {Drivers, "DriverDescriptionOf64KiB", [] { return UsbInstance("9001", REG_SZ, std::string(64 * 1024, 'd') + '\0'); },
     [](const ModuleExports& e) { return WithLines(e.getUSBDriverStatus()); },
     "32 lines 4 longest 61 unregistered"},
    {Drivers, "DriverDescriptionOfTheWrongType",
     [] { return UsbInstance("9002", REG_BINARY, "Delvora Quorvane Hardware Key"); },
     [](const ModuleExports& e) { return WithLines(e.getUSBDriverStatus()); },
     "32 lines 3 longest 61"},  // taken as text whatever its type: a match
    {Drivers, "DriverDescriptionOf255BytesWithoutNul", [] { return UsbInstance("9003", REG_BINARY, std::string(255, 'D')); },
     [](const ModuleExports& e) { return WithLines(e.getDriverStatus()); },
     "32 lines 6 longest 61 unregistered"},
    {Drivers, "SubkeyNameOf255Characters",
     [] { return UsbInstance(std::string(255, 'k'), REG_SZ, "Delvora Quorvane Hardware Key"); },
     [](const ModuleExports& e) { return WithLines(e.getUSBDriverStatus()); },
     "32 lines 4 longest 61 unregistered"},  // longer than the enumeration takes: passed over
    {Drivers, "SubkeyNameOf254Characters",
     [] { return UsbInstance(std::string(254, 'k'), REG_SZ, "Delvora Quorvane Hardware Key"); },
     [](const ModuleExports& e) { return WithLines(e.getUSBDriverStatus()); },
     "32 lines 3 longest 61"},  // a path over 255 characters, examined: a match

    // GetServiceStatus: only the first two characters count, never a byte past the end.
    {Services, "ServiceNullText", NoServices,
     [](const ModuleExports& e) { return WithLines(e.getServiceStatus(nullptr)); }, "0 lines 0 longest 0"},
    {Services, "ServiceEmptyTextAtAPageEnd", NoServices,
     [](const ModuleExports& e) { return ServiceStatus(e, ""); }, "0"},
    {Services, "ServiceOneOtherCharacterAtAPageEnd", NoServices,
     [](const ModuleExports& e) { return ServiceStatus(e, "x"); }, "0"},
    {Services, "ServiceOneCharacterAtAPageEnd", NoServices,
     [](const ModuleExports& e) { return ServiceStatus(e, "H"); }, "-1"},
    {Services, "Service1MiBOfOtherCharacters", NoServices,
     [](const ModuleExports& e) { return ServiceStatus(e, kMiBOf('x')); }, "0"},
    {Services, "Service1MiBOfS", NoServices,
     [](const ModuleExports& e) { return ServiceStatus(e, kMiBOf('S')); }, "-1"},
};
// clang-format on

std::vector<HostileCase> CasesOf(Group group) {
    std::vector<HostileCase> cases;
    for (const HostileCase& c : kCases)
        if (c.group == group) cases.push_back(c);
    return cases;
}

// 1 MiB arguments and lines are copied a few times over; a document read
// whole (1 GiB) would be far beyond this.
constexpr std::size_t kPrivateBytesSlack = 24 * kMiB;

class Hostile : public testing::TestWithParam<HostileCase> {};

}  // namespace

TEST_P(Hostile, Input) {
    const HostileCase& c = GetParam();
    testing_support::TessaryModule module;
    ASSERT_NE(module.handle(), nullptr);
    const ModuleExports exports(module.handle());
    ASSERT_TRUE(exports.complete()) << "an export is missing from the module";

    testing_support::ScopedTempDir folder;
    testing_support::RedirectionProbe probe;
    ASSERT_TRUE(probe.usable());
    rig::ImportPatch connection(module.handle(), "wininet.dll", "InternetGetConnectedState",
                                            reinterpret_cast<const void*>(&FakeConnectedState));
    ASSERT_TRUE(connection.applied());
    const std::vector<Holder> state = c.setup();
    tally = LineTally();
    VestrialSetSink(&TallySink, nullptr, VESTRIAL_SINK_ONLY);
    const testing_support::Gauges before = testing_support::ReadGauges();
    std::string got;
    {
        rig::ImportLedger ledger(module.handle());
        ASSERT_TRUE(ledger.applied()) << "the ledger holds none of the module's opens and closes";
        got = c.run(exports);
        EXPECT_EQ(ledger.leftOpen(), "") << "left open by the call";
        EXPECT_EQ(ledger.redirectionOffCalls(), ledger.redirectionRevertCalls());
    }
    const testing_support::Gauges after = testing_support::ReadGauges();
    VestrialSetSink(nullptr, nullptr, 0);

    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(probe.redirected()) << "redirection left off";
    EXPECT_LE(after.privateBytes, before.privateBytes + kPrivateBytesSlack)
        << "private bytes grew from " << before.privateBytes << " to " << after.privateBytes;
    std::printf("hostile: %s gave '%s'\n", c.name, got.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, Hostile, testing::ValuesIn(CasesOf(static_cast<Group>(HOSTILE_GROUP))),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });
