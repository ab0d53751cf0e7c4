// The host's full reading of the stored document refuses what it must not
// follow or hold: a document type definition (entities that expand, or
// that name another file), a document beyond its bound, one cut short or
// nested without end, one that is empty or not XML. Each refusal says why
// in words, ends in bounded time, and takes nothing of the document.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "FullReading.h"
#include "Owners.h"
#include "ScopedTempDir.h"

namespace {

constexpr char kKeyElement[] =
    "<KeyDetails><KeyType>0</KeyType><SerialNumber>3F2A0B11</SerialNumber><HardLimit>25</HardLimit>"
    "<LicenseInUse>3</LicenseInUse><PartNumber>KV1000-01</PartNumber></KeyDetails>";

// A key document of exactly `size` bytes: one key, then spaces.
std::string DocumentOfSize(std::size_t size) {
    const std::string head = std::string("<KeysInfo><ServerVersion>8.5.1</ServerVersion>") + kKeyElement;
    const std::string tail = "</KeysInfo>";
    return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

// Each level ten of the one before: 10^9 "lol"s from a few hundred bytes.
std::string BillionLaughs() {
    std::string dtd = "<!DOCTYPE KeysInfo [\n  <!ENTITY lol0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        dtd += "  <!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) dtd += "&lol" + std::to_string(level - 1) + ";";
        dtd += "\">\n";
    }
    return dtd + "]>\n<KeysInfo><ServerVersion>&lol9;</ServerVersion>" + kKeyElement + "</KeysInfo>";
}

// A whole key document, for the cut forms below.
std::string WholeDocument() {
    return std::string("<?xml version=\"1.0\"?>\n<KeysInfo><ServerVersion>8.5.1</ServerVersion>") + kKeyElement +
           kKeyElement + "</KeysInfo>\n";
}

// The whole document up to `before` (its first occurrence), and that far
// into it.
std::string CutAt(const std::string& before, std::size_t into) {
    const std::string whole = WholeDocument();
    return whole.substr(0, whole.find(before) + into);
}

std::string Nested(int depth) {
    std::string document;
    for (int i = 0; i < depth; ++i) document += "<KeysInfo>";
    for (int i = 0; i < depth; ++i) document += "</KeysInfo>";
    return document;
}

// An entity naming another file of the machine, whose keys would be read
// as the document's.
std::string ExternalEntity(const std::string& elsewhere) {
    return "<!DOCTYPE KeysInfo [\n  <!ENTITY keys SYSTEM \"" + elsewhere +
           "\">\n]>\n<KeysInfo><ServerVersion>8.5.1</ServerVersion>&keys;</KeysInfo>";
}

constexpr char kDtdRefused[] = "the document has a document type definition, which the host refuses to follow";
constexpr char kEndsOpen[] = "the document ends before its root element closes";

struct RefusalCase {
    const char* name;
    std::string (*document)(const std::string& folder);
    std::string failure;  // the reason, or its beginning when it ends in "at line "
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const RefusalCase kRefusalCases[] = {
    {"BillionLaughs", [](const std::string&) { return BillionLaughs(); }, kDtdRefused},
    {"ExternalEntity", [](const std::string& folder) { return ExternalEntity(folder + "elsewhere.xml"); }, kDtdRefused},
    {"OneByteOverTheBound", [](const std::string&) { return DocumentOfSize(diag::kLargestFullReading + 1); },
     "the document is 16777217 bytes, more than the 16 MiB the host reads in full"},
    // Cut forms: each once kept the reader returning its last node for ever.
    {"EndsInText", [](const std::string&) { return std::string("<KeysInfo>text"); }, kEndsOpen},
    {"ClosingTagCut", [](const std::string&) { return CutAt("</KeysInfo>", 6); }, kEndsOpen},
    {"ClosingTagMissing", [](const std::string&) { return CutAt("</KeysInfo>", 0); }, kEndsOpen},
    {"DownloadBrokenOffInAValue", [](const std::string&) { return CutAt("3F2A0B11", 4); }, kEndsOpen},
    {"PartialFileInAComment", [](const std::string&) { return CutAt("<KeyDetails>", 0) + "<!-- the rest"; }, kEndsOpen},
    {"PartialFileInCdata", [](const std::string&) { return CutAt("<KeyDetails>", 0) + "<![CDATA[the rest"; },
     kEndsOpen},
    {"NestedTooDeep", [](const std::string&) { return Nested(100); }, "the document nests elements more than 64 deep"},
    {"Empty", [](const std::string&) { return std::string(); }, "the document is empty (0 bytes)"},
    {"PlainTextErrorPage", [](const std::string&) { return std::string("404 Not Found\r\n"); },
     "the document is not XML: it does not begin with markup"},
    {"UnknownEncoding",
     [](const std::string&) { return "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?>" + WholeDocument().substr(22); },
     "the document's encoding is not supported"},
    {"NoRootElement", [](const std::string&) { return std::string("<?xml version=\"1.0\"?>\n<!-- no keys -->\n"); },
     "the document has no root element"},
};

// Fails the whole test program, rather than let a reading that never ends
// hang it: far beyond what any reading here takes.
class Watchdog {
public:
    Watchdog()
        : done_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          thread_(::CreateThread(nullptr, 0, &Watchdog::watch, done_.get(), 0, nullptr)) {}
    ~Watchdog() {
        ::SetEvent(done_.get());
        ::WaitForSingleObject(thread_.get(), INFINITE);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI watch(void* done) {
        if (::WaitForSingleObject(static_cast<HANDLE>(done), 120000) == WAIT_TIMEOUT) {
            std::fputs("the full reading did not end within 120 s\n", stderr);
            std::fflush(stderr);
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
        return 0;
    }
    rig::UniqueKernelHandle done_;
    rig::UniqueKernelHandle thread_;
};

class FullReadingRefusal : public testing::TestWithParam<RefusalCase> {};

}  // namespace

TEST_P(FullReadingRefusal, IsNotReadAndSaysWhy) {
    const testing_support::ScopedTempDir folder;
    testing_support::WriteFileBytes(folder.path() + "elsewhere.xml", kKeyElement);
    testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", GetParam().document(folder.path()));
    const Watchdog watchdog;
    const diag::FullReading document = diag::ReadFullDocument(folder.path() + "keyinfo.xml");
    EXPECT_FALSE(document.read);
    const std::string& expected = GetParam().failure;
    const bool prefix = expected.size() >= 8 && expected.compare(expected.size() - 8, 8, "at line ") == 0;
    EXPECT_EQ(prefix ? document.failure.substr(0, expected.size()) : document.failure, expected) << document.failure;
    EXPECT_TRUE(document.keys.empty());
    EXPECT_EQ(document.serverVersion, "");
}

INSTANTIATE_TEST_SUITE_P(Documents, FullReadingRefusal, testing::ValuesIn(kRefusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The whole document the cut forms come from is read.
TEST(FullReading, TheWholeDocumentIsRead) {
    const testing_support::ScopedTempDir folder;
    testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", WholeDocument());
    const diag::FullReading document = diag::ReadFullDocument(folder.path() + "keyinfo.xml");
    EXPECT_TRUE(document.read) << document.failure;
    EXPECT_EQ(document.keys.size(), 2u);
}

// The bound itself is read: the refusal above is of the byte beyond it.
TEST(FullReading, ADocumentAtTheBoundIsReadInFull) {
    const testing_support::ScopedTempDir folder;
    testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", DocumentOfSize(diag::kLargestFullReading));
    const diag::FullReading document = diag::ReadFullDocument(folder.path() + "keyinfo.xml");
    EXPECT_TRUE(document.read) << document.failure;
    EXPECT_EQ(document.serverVersion, "8.5.1");
    ASSERT_EQ(document.keys.size(), 1u);
    EXPECT_EQ(document.keys[0].serialNumber, "3F2A0B11");
}
