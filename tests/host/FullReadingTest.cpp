// The host's full reading of the stored document refuses what it must not
// follow or hold: a document type definition (entities that expand, or
// that name another file) and a document beyond its bound. Each refusal
// says why, and nothing of the document is taken.
#include <gtest/gtest.h>

#include <string>

#include "ScopedTempDir.h"
#include "FullReading.h"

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

// An entity naming another file of the machine, whose keys would be read
// as the document's.
std::string ExternalEntity(const std::string& elsewhere) {
    return "<!DOCTYPE KeysInfo [\n  <!ENTITY keys SYSTEM \"" + elsewhere +
           "\">\n]>\n<KeysInfo><ServerVersion>8.5.1</ServerVersion>&keys;</KeysInfo>";
}

constexpr char kDtdRefused[] = "the document is not well-formed XML: XmlLite error 0xC00CEE4F at line ";  // DTD prohibited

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
};

class FullReadingRefusal : public testing::TestWithParam<RefusalCase> {};

}  // namespace

TEST_P(FullReadingRefusal, IsNotReadAndSaysWhy) {
    const testing_support::ScopedTempDir folder;
    testing_support::WriteFileBytes(folder.path() + "elsewhere.xml", kKeyElement);
    testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", GetParam().document(folder.path()));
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
