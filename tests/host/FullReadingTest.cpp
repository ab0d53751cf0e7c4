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

// The whole document with `node` before its keys.
std::string WithNode(const std::string& node) {
    const std::string whole = WholeDocument();
    const std::size_t keys = whole.find("<KeyDetails>");
    return whole.substr(0, keys) + node + whole.substr(keys);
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
    // WC_E_ELEMENTMATCH
    {"EndTagOfAnotherElement", [](const std::string&) { return std::string("<KeysInfo><KeyDetails></KeysInfo>"); },
     "the document is not well-formed XML: XmlLite error 0xC00CEE3B at line "},
    {"PlainTextErrorPage", [](const std::string&) { return std::string("404 Not Found\r\n"); },
     "the document is not XML: it does not begin with markup"},
    {"UnknownEncoding",
     [](const std::string&) { return "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?>" + WholeDocument().substr(22); },
     "the document's encoding is not supported"},
    {"NoRootElement", [](const std::string&) { return std::string("<?xml version=\"1.0\"?>\n<!-- no keys -->\n"); },
     "the document has no root element"},
    // Bytes no XML text holds, and two encodings named at once, refused
    // before the reader sees them.
    {"NulBytes", [](const std::string&) { return WithNode(std::string("\0\0", 2)); },
     "the document holds NUL bytes, the first after 68 bytes"},
    {"MarkAndDeclarationDisagree",
     [](const std::string&) { return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + WholeDocument().substr(22); },
     "the document begins with a UTF-8 byte order mark but declares ISO-8859-1"},
    // Wine's XmlLite faults on a comment of some 192 KiB and more: the
    // reader never sees one past 128 KiB, in any encoding, closed or not.
    {"CommentPastWhatTheReaderTakes", [](const std::string&) { return WithNode("<!--" + std::string(262144, 'c') + "-->"); },
     "the document holds a comment of 262144 bytes, more than the 131072 the host's XML reader takes"},
    {"CommentOneBytePastIt", [](const std::string&) { return WithNode("<!--" + std::string(131073, 'c') + "-->"); },
     "the document holds a comment of 131073 bytes, more than the 131072 the host's XML reader takes"},
    {"CommentNotClosed",
     [](const std::string&) { return CutAt("<KeyDetails>", 0) + "<!--" + std::string(200000, 'c'); },
     "the document holds a comment of 200000 bytes, more than the 131072 the host's XML reader takes"},
    {"Utf16CommentPastIt",
     [](const std::string&) {
         std::string wide = "\xFF\xFE";
         for (const char c : WithNode("<!--" + std::string(100000, 'c') + "-->")) wide += std::string{c, '\0'};
         return wide;
     },
     "the document holds a comment of 200000 bytes, more than the 131072 the host's XML reader takes"},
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

// How deep a document may nest, on each side of the bound: an empty
// element opens nothing, so it neither counts into the depth nor leaves the
// root open.
struct DepthCase {
    const char* name;
    std::string document;
    std::string failure;  // empty: read
};

void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

// `depth` elements, one in the other, with `innermost` inside the last.
std::string NestedAround(int depth, const std::string& innermost) {
    std::string document;
    for (int i = 0; i < depth; ++i) document += "<KeysInfo>";
    document += innermost;
    for (int i = 0; i < depth; ++i) document += "</KeysInfo>";
    return document;
}

const DepthCase kDepthCases[] = {
    {"SixtyFourDeep", NestedAround(64, ""), ""},
    {"SixtyFiveDeep", NestedAround(65, ""), "the document nests elements more than 64 deep"},
    {"AnEmptyElementAtTheDeepest", NestedAround(64, "<Note/>"), ""},
    {"AKeyWithAnEmptyPartNumber",
     std::string("<KeysInfo><ServerVersion>8.5.1</ServerVersion><KeyDetails><KeyType>0</KeyType><SerialNumber>"
                 "3F2A0B11</SerialNumber><HardLimit>25</HardLimit><LicenseInUse>3</LicenseInUse><PartNumber/>"
                 "</KeyDetails></KeysInfo>\n"),
     ""},
};

class FullReadingDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(FullReadingDepth, IsReadToTheBoundAndRefusedPastIt) {
    const testing_support::ScopedTempDir folder;
    testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", GetParam().document);
    const diag::FullReading document = diag::ReadFullDocument(folder.path() + "keyinfo.xml");
    EXPECT_EQ(document.failure, GetParam().failure);
    EXPECT_EQ(document.read, GetParam().failure.empty());
}

INSTANTIATE_TEST_SUITE_P(Documents, FullReadingDepth, testing::ValuesIn(kDepthCases),
                         [](const testing::TestParamInfo<DepthCase>& info) { return info.param.name; });

// Nodes the reader takes whole, the longest comment among them, and markup
// that only looks like a comment's beginning inside other nodes.
TEST(FullReading, LongNodesTheReaderTakesAreRead) {
    const std::string kNodes[] = {
        "<!--" + std::string(131072, 'c') + "-->",
        "<Note><![CDATA[<!--" + std::string(4 << 20, 'c') + "]]></Note>",
        "<?note <!--" + std::string(4 << 20, 'p') + "?>",
        "<Note>" + std::string(4 << 20, 't') + "</Note>",
        "<Note a=\"--&gt;\" b='>'>" + std::string(300000, 't') + "</Note>",
    };
    for (const std::string& node : kNodes) {
        const testing_support::ScopedTempDir folder;
        testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", WithNode(node));
        const diag::FullReading document = diag::ReadFullDocument(folder.path() + "keyinfo.xml");
        EXPECT_TRUE(document.read) << node.substr(0, 24) << ": " << document.failure;
        EXPECT_EQ(document.keys.size(), 2u) << node.substr(0, 24);
    }
}

// A second HTTP answer stored behind the first document is found where its
// status line begins; text that only names the protocol is none.
TEST(FullReading, ASecondAnswerIsFoundWhereItBegins) {
    const std::string whole = WholeDocument();
    const std::string second = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + whole;
    EXPECT_EQ(diag::ReadDocumentBytes(whole + second).secondAnswerAt, whole.size());
    EXPECT_EQ(diag::ReadDocumentBytes(whole).secondAnswerAt, std::string::npos);
    EXPECT_EQ(diag::ReadDocumentBytes(WithNode("<Note>HTTP/1.1 200 OK</Note>")).secondAnswerAt, std::string::npos);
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

namespace {

// A key document of one key with serial number `serial`, in the bytes of
// its encoding, under `declaration`.
std::string OneKeyDocument(const std::string& declaration, const std::string& serial) {
    return declaration + "<KeysInfo><ServerVersion>8.5.1</ServerVersion><KeyDetails><KeyType>0</KeyType><SerialNumber>" +
           serial + "</SerialNumber></KeyDetails></KeysInfo>\n";
}

// ASCII text as UTF-16, with its byte order mark or without.
std::string Utf16(const std::string& ascii, bool bigEndian, bool marked = true) {
    std::string wide = !marked ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return wide;
}

struct EncodingCase {
    const char* name;
    std::string bytes;
    unsigned codePage;
    const char* declared;
    const char* serial;  // UTF-8
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

const EncodingCase kEncodingCases[] = {
    {"Utf8Declared", OneKeyDocument("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "\xC3\x89" "3F2A0B1"), CP_UTF8,
     "UTF-8", "\xC3\x89" "3F2A0B1"},
    {"Utf8ByItsMark", "\xEF\xBB\xBF" + OneKeyDocument("", "\xC3\x89" "3F2A0B1"), CP_UTF8, "", "\xC3\x89" "3F2A0B1"},
    {"Undeclared", OneKeyDocument("", "3F2A0B11"), 0, "", "3F2A0B11"},
    // Wine's XmlLite does not read these two; the host converts them first.
    {"Latin1", OneKeyDocument("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "\xC9" "3F2A0B1"), 28591,
     "ISO-8859-1", "\xC3\x89" "3F2A0B1"},
    {"Windows1252", OneKeyDocument("<?xml version='1.0' encoding='windows-1252'?>\n", "\x80\xC9" "3F2A0B"), 1252,
     "windows-1252", "\xE2\x82\xAC\xC3\x89" "3F2A0B"},
    {"Utf16LittleEndian", Utf16(OneKeyDocument("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n", "3F2A0B11"), false),
     1200, "UTF-16", "3F2A0B11"},
    // Wine's XmlLite reads UTF-16 little-endian behind its mark alone.
    {"Utf16BigEndian", Utf16(OneKeyDocument("", "3F2A0B11"), true), 1201, "", "3F2A0B11"},
    {"Utf16WithoutItsMark", Utf16(OneKeyDocument("<?xml version=\"1.0\"?>", "3F2A0B11"), false, false), 1200, "",
     "3F2A0B11"},
};

class FullReadingEncoding : public testing::TestWithParam<EncodingCase> {};

struct KindCase {
    const char* name;
    const char* bytes;
    const char* notKeyDocument;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

const KindCase kKindCases[] = {
    {"HtmlWithDoctype", "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body>Not Found</body></html>",
     "an HTML page"},
    {"HtmlWithoutDoctype", "  <HTML><body><h1>500 Internal Server Error</h1></body></HTML>", "an HTML page"},
    {"AnotherRoot", "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>",
     "a document whose root element is <Error>, not <KeysInfo>"},
    {"PlainText", "Internal Server Error\r\n", "text that is not XML"},
    {"AKeyDocument", "<KeysInfo><ServerVersion>8.5.1</ServerVersion></KeysInfo>", ""},
};

class FullReadingKind : public testing::TestWithParam<KindCase> {};

}  // namespace

// Text is decoded by the document's own encoding, whatever the ANSI code page.
TEST_P(FullReadingEncoding, ReadsInFullByTheDeclaredEncoding) {
    const testing_support::ScopedTempDir folder;
    testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", GetParam().bytes);
    const Watchdog watchdog;
    const diag::FullReading document = diag::ReadFullDocument(folder.path() + "keyinfo.xml");
    EXPECT_TRUE(document.read) << document.failure;
    EXPECT_EQ(document.codePage, GetParam().codePage);
    EXPECT_EQ(document.declaredEncoding, GetParam().declared);
    EXPECT_EQ(document.serverVersion, "8.5.1");
    ASSERT_EQ(document.keys.size(), 1u);
    EXPECT_EQ(document.keys[0].serialNumber, GetParam().serial);
    EXPECT_EQ(diag::IsUtf16(document.codePage), GetParam().codePage == 1200 || GetParam().codePage == 1201);
}

INSTANTIATE_TEST_SUITE_P(Documents, FullReadingEncoding, testing::ValuesIn(kEncodingCases),
                         [](const testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// An error page or another program's document is named, read or not.
TEST_P(FullReadingKind, NamesWhatIsNotAKeyDocument) {
    const testing_support::ScopedTempDir folder;
    testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", GetParam().bytes);
    const Watchdog watchdog;
    const diag::FullReading document = diag::ReadFullDocument(folder.path() + "keyinfo.xml");
    EXPECT_EQ(document.notKeyDocument, GetParam().notKeyDocument) << document.failure;
}

INSTANTIATE_TEST_SUITE_P(Documents, FullReadingKind, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) { return info.param.name; });

// A hostile document's keys are counted, and the first of them kept.
TEST(FullReading, KeepsTheFirstThousandKeysAndCountsTheRest) {
    std::string keys;
    for (int i = 0; i < 1500; ++i) keys += kKeyElement;
    const testing_support::ScopedTempDir folder;
    testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", "<KeysInfo>" + keys + "</KeysInfo>");
    const diag::FullReading document = diag::ReadFullDocument(folder.path() + "keyinfo.xml");
    EXPECT_TRUE(document.read) << document.failure;
    EXPECT_EQ(document.keyCount, 1500u);
    ASSERT_EQ(document.keys.size(), diag::kMostKeptKeys);
    const std::size_t length = sizeof kKeyElement - 1;
    EXPECT_EQ(document.keys.back().begin, 10 + (diag::kMostKeptKeys - 1) * length);  // placed by its tags
    EXPECT_EQ(document.keys.back().serialNumber, "3F2A0B11");
}
