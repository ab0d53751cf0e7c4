// The simulator's generated document, read back by the module's own readers
// (ParseFile and ProdSrvVer): the same keys come back, and the warnings the
// simulator gives are exactly the cases the readers do not take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScopedTempDir.h"
#include "SimKeys.h"
#include "TessaryModule.h"

namespace {

using sim::SimKey;
using testing_support::ParseFileFn;
using testing_support::ProdSrvVerFn;

struct ReadBack {
    std::string version;
    std::vector<keyInfo> records;
};

ReadBack ReadWithModule(const std::string& document, const char* keyTypeName) {
    testing_support::TessaryModule module;
    const auto parseFile = module.get<ParseFileFn>(testing_support::kParseFileExport);
    const auto prodSrvVer = module.get<ProdSrvVerFn>(testing_support::kProdSrvVerExport);
    ReadBack back;
    if (parseFile == nullptr || prodSrvVer == nullptr) return back;
    testing_support::ScopedTempDir folder;
    testing_support::WriteFileBytes(folder.path() + "keyinfo.xml", document);
    keyInfo records[TESSARY_KEY_RECORDS] = {};
    int count = -1;
    std::vector<char> name(keyTypeName, keyTypeName + std::strlen(keyTypeName) + 1);
    parseFile(name.data(), records, &count);
    char version[64] = {};
    prodSrvVer(version);
    back.version = version;
    back.records.assign(records, records + (count > 0 ? count : 0));
    return back;
}

void ExpectSameKeys(const std::vector<SimKey>& keys, const std::vector<keyInfo>& records) {
    ASSERT_EQ(records.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("key " + std::to_string(i + 1));
        EXPECT_EQ(records[i].typeCode, sim::TypeCodeFor(keys[i].keyType));
        EXPECT_EQ(records[i].serialNumber, keys[i].serialNumber);
        EXPECT_EQ(records[i].hardLimit, keys[i].hardLimit);
        EXPECT_EQ(records[i].licenseInUse, keys[i].licenseInUse);
        EXPECT_EQ(records[i].partNumber, keys[i].partNumber);
    }
}

std::vector<SimKey> Keys(std::initializer_list<const char*> options) {
    std::vector<SimKey> keys;
    for (const char* option : options) {
        SimKey key;
        std::string error;
        EXPECT_TRUE(sim::ParseKeyOption(option, key, error)) << error;
        keys.push_back(key);
    }
    return keys;
}

struct DocumentCase {
    const char* name;
    const char* keyTypeName;
    std::vector<SimKey> keys;
};

class GeneratedDocument : public testing::TestWithParam<DocumentCase> {};

TEST_P(GeneratedDocument, ReadsBackIntoTheSameKeysWithoutWarnings) {
    const DocumentCase& c = GetParam();
    EXPECT_TRUE(sim::ReaderWarnings("8.5.1", c.keys).empty());
    const ReadBack back = ReadWithModule(sim::KeyDocument("8.5.1", c.keys), c.keyTypeName);
    EXPECT_EQ(back.version, "8.5.1");
    ExpectSameKeys(c.keys, back.records);
}

const DocumentCase kDocuments[] = {
    {"OneKey", "Vantorix", Keys({"VTX:3F2A0B11:25:3:KV1000-01"})},
    {"EveryTypeCode", "Quorvane", Keys({"ZDL:7D0915A3:1:1:ZD0100-01", "VTX:3F2A0B12:5:0:KV1000-02", "ZQW:51C4D7E2:10:1:QH2000-03"})},
    // Every field as wide as the record keeps: the longest element that
    // fits the 184-byte piece for other key types than Vantorix.
    {"WidestValues", "Quorvane", Keys({"0:ABCDEFGH:12345678901:9:PN1234567", "1:IJKLMNOP:10987654321:8:PN7654321"})},
    {"EmptyValues", "Vantorix", Keys({"3::::", "0::::"})},
    {"TenKeys", "Vantorix",
     Keys({"0:00000001:1:1:P1", "1:00000002:2:2:P2", "3:00000003:3:3:P3", "0:00000004:4:4:P4", "1:00000005:5:5:P5",
           "3:00000006:6:6:P6", "0:00000007:7:7:P7", "1:00000008:8:8:P8", "3:00000009:9:9:P9", "0:00000010:10:0:P10"})},
};

INSTANTIATE_TEST_SUITE_P(Cases, GeneratedDocument, testing::ValuesIn(kDocuments),
                         [](const testing::TestParamInfo<DocumentCase>& info) { return info.param.name; });

TEST(GeneratedDocumentWarnings, AWarnedValueIsOneTheRecordDoesNotKeep) {
    const std::vector<SimKey> keys = Keys({"VTX:123456789:25:12:KV1000-01"});
    EXPECT_EQ(sim::ReaderWarnings("8.5.1", keys).size(), 2u);  // serial and licences in use
    const ReadBack back = ReadWithModule(sim::KeyDocument("8.5.1", keys), "Vantorix");
    ASSERT_EQ(back.records.size(), 1u);
    EXPECT_NE(std::string(back.records[0].serialNumber), "123456789");
    EXPECT_NE(std::string(back.records[0].licenseInUse), "12");
}

TEST(GeneratedDocumentWarnings, AKeyTypeTheReadersSkipIsWarnedAndSkipped) {
    const std::vector<SimKey> keys = Keys({"2:11111111:1:1:P1", "VTX:22222222:2:2:P2"});
    EXPECT_EQ(sim::ReaderWarnings("8.5.1", keys).size(), 1u);
    const ReadBack back = ReadWithModule(sim::KeyDocument("8.5.1", keys), "Vantorix");
    ExpectSameKeys({keys[1]}, back.records);
}

TEST(GeneratedDocumentWarnings, ALaterElementTooLongForThePieceIsWarnedAndNotTaken) {
    // 200 bytes with its line feed: within 260 for Vantorix, beyond 184 otherwise.
    SimKey wide = Keys({"VTX:ABCDEFGH:12345678901:9:PN1234567"})[0];
    wide.hardLimit += std::string(20, '0');  // wider than the record too: warned twice
    const std::vector<SimKey> keys = {Keys({"ZDL:11111111:1:1:P1"})[0], wide};
    EXPECT_EQ(sim::ReaderWarnings("8.5.1", keys).size(), 2u);
    EXPECT_EQ(ReadWithModule(sim::KeyDocument("8.5.1", keys), "Quorvane").records.size(), 1u);
    EXPECT_EQ(ReadWithModule(sim::KeyDocument("8.5.1", keys), "Vantorix").records.size(), 2u);
}

TEST(GeneratedDocumentWarnings, AFirstElementEndingBeyondTheFirstPieceIsWarnedAndNotTaken) {
    SimKey huge = Keys({"VTX:11111111:1:1:P1"})[0];
    huge.partNumber = std::string(400, '9');  // wider than the record as well
    const std::vector<SimKey> keys = {huge, Keys({"ZDL:22222222:2:2:P2"})[0]};
    EXPECT_EQ(sim::ReaderWarnings("8.5.1", keys).size(), 2u);
    const ReadBack back = ReadWithModule(sim::KeyDocument("8.5.1", keys), "Vantorix");
    for (const keyInfo& record : back.records) EXPECT_STRNE(record.serialNumber, "11111111");
}

struct BadKeyOption {
    const char* name;
    const char* option;
};

class KeyOptionErrors : public testing::TestWithParam<BadKeyOption> {};

TEST_P(KeyOptionErrors, AreRefused) {
    SimKey key;
    std::string error;
    EXPECT_FALSE(sim::ParseKeyOption(GetParam().option, key, error));
    EXPECT_FALSE(error.empty());
}

const BadKeyOption kBadKeyOptions[] = {
    {"FourFields", "VTX:1:2:3"},
    {"SixFields", "VTX:1:2:3:4:5"},
    {"EmptyType", ":1:2:3:4"},
    {"MarkupInAValue", "VTX:1</SerialNumber>:2:3:4"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyOptionErrors, testing::ValuesIn(kBadKeyOptions),
                         [](const testing::TestParamInfo<BadKeyOption>& info) { return info.param.name; });

}  // namespace
