// The simulator's generated document, read back by the module's own readers
// (ParseFile and ProdSrvVer): the same keys come back, the warnings the
// simulator gives are exactly the cases the readers do not take, and the
// host's full reading of the document names what they cut and dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KeysArea.h"
#include "ScopedTempDir.h"
#include "SimKeys.h"
#include "FullReading.h"
#include "TessaryModule.h"

namespace {

using sim::SimKey;

// Key options are parsed into SimKeys, written out as a document by KeyDocument, saved to a
// temporary folder and read by the module's ParseFile and ProdSrvVer. ReadWithModule runs that
// whole path and returns a ReadBack, which holds the module's records beside the host's account of
// the same file. The tests compare it with the keys they started from, with the simulator's
// warnings, or with a verdict expected for each key. The tables build their keys with the same
// helpers during static initialization, before a test runs.
struct ReadBack {
    std::string version;
    std::vector<keyInfo> records;
    diag::Inquired<diag::KeysReading> account;  // the host's: what the readers cut and dropped
};

ReadBack ReadWithModule(const std::string& document, const char* keyTypeName) {
    testing_support::TessaryModule module;
    const auto parseFile = module.require<TessaryParseFileFn>(TESSARY_PARSEFILE_EXPORT);
    const auto prodSrvVer = module.require<TessaryProdSrvVerFn>(TESSARY_PRODSRVVER_EXPORT);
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
    diag::DecodeReaderLosses(back.account.findings, back.account.record.notes,
                             diag::ReadFullDocument(folder.path() + "keyinfo.xml"), records, count, version,
                             diag::AnsiText::AsGiven(keyTypeName));
    return back;
}

void ExpectSameKeys(const std::vector<SimKey>& keys, const std::vector<keyInfo>& records) {
    // The sizes must match before the loop indexes both vectors. A failed ASSERT leaves only this
    // function; the calling test goes on.
    ASSERT_EQ(records.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("key " + std::to_string(i + 1));
        // A key holds the KeyType as the document has it, while the record holds the code: "0"
        // there is "VTX" here.
        EXPECT_EQ(records[i].typeCode, sim::TypeCodeFor(keys[i].keyType));
        EXPECT_EQ(records[i].serialNumber, keys[i].serialNumber);
        EXPECT_EQ(records[i].hardLimit, keys[i].hardLimit);
        EXPECT_EQ(records[i].licenseInUse, keys[i].licenseInUse);
        EXPECT_EQ(records[i].partNumber, keys[i].partNumber);
    }
}

// An option is type:serial:limit:in use:part, so "VTX:3F2A0B11:25:3:KV1000-01" has limit 25 and 3
// in use. An option that fails to parse is reported but still adds a key, which keeps the
// positions of those after it.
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
    // Also sets the length of the piece the readers work with: 260 bytes for Vantorix, 184 for
    // other names.
    const char* keyTypeName;
    std::vector<SimKey> keys;
};

class GeneratedDocument : public testing::TestWithParam<DocumentCase> {};

TEST_P(GeneratedDocument, ReadsBackIntoTheSameKeysWithoutWarnings) {
    const DocumentCase& c = GetParam();
    // Ties both halves together: a document without warnings must come back whole.
    EXPECT_TRUE(sim::ReaderWarnings("8.5.1", c.keys).empty());
    const ReadBack back = ReadWithModule(sim::KeyDocument("8.5.1", c.keys), c.keyTypeName);
    EXPECT_EQ(back.version, "8.5.1");
    ExpectSameKeys(c.keys, back.records);
}

// The widest values that come back whole are 8 bytes for the serial number, 11 for the limit, 1
// for the licenses in use and 9 for the part number; kLossCases goes one byte beyond each. Ten
// keys are likewise the most the readers take.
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
    // The parser accepts values that are too wide; ReaderWarnings is what reports the limits.
    const std::vector<SimKey> keys = Keys({"VTX:123456789:25:12:KV1000-01"});
    EXPECT_EQ(sim::ReaderWarnings("8.5.1", keys),
              (std::vector<std::string>{
                  "key 1 (123456789): SerialNumber \"123456789\" is 9 bytes long; the module's record keeps 8 "
                  "bytes",
                  "key 1 (123456789): LicenseInUse \"12\" is 2 bytes long; the module's record keeps 1 byte"}));
    const ReadBack back = ReadWithModule(sim::KeyDocument("8.5.1", keys), "Vantorix");
    // A value that is too wide costs the field, not the key: the record is still there.
    ASSERT_EQ(back.records.size(), 1u);
    EXPECT_NE(std::string(back.records[0].serialNumber), "123456789");
    EXPECT_NE(std::string(back.records[0].licenseInUse), "12");
}

TEST(GeneratedDocumentWarnings, AServerVersionIsWarnedOnlyPastWhatProdSrvVerDelivers) {
    const std::vector<SimKey> keys = Keys({"VTX:3F2A0B11:25:3:KV1000-01"});
    EXPECT_EQ(sim::ReaderWarnings("8.5.12345", keys), std::vector<std::string>{});
    EXPECT_EQ(sim::ReaderWarnings("8.5.123456", keys),
              std::vector<std::string>{
                  "the server version \"8.5.123456\" is longer than the 9 characters ProdSrvVer delivers"});
}

TEST(GeneratedDocumentWarnings, AKeyTypeTheReadersSkipIsWarnedAndSkipped) {
    const std::vector<SimKey> keys = Keys({"2:11111111:1:1:P1", "VTX:22222222:2:2:P2"});
    // The codes the KeyType texts stand for are named where the user sees them.
    EXPECT_EQ(sim::ReaderWarnings("8.5.1", keys),
              (std::vector<std::string>{
                  "key 1 (11111111): KeyType \"2\" is none of 0 (VTX), 1 (ZDL), 3 (ZQW); the readers skip it"}));
    const ReadBack back = ReadWithModule(sim::KeyDocument("8.5.1", keys), "Vantorix");
    // The second key arrives as the first record, so a skipped key leaves no gap.
    ExpectSameKeys({keys[1]}, back.records);
}

TEST(GeneratedDocumentWarnings, ALaterElementTooLongForThePieceIsWarnedAndNotTaken) {
    // 200 bytes with its line feed: within 260 for Vantorix, beyond 184 otherwise.
    SimKey wide = Keys({"VTX:ABCDEFGH:12345678901:9:PN1234567"})[0];
    // The limit grows from 11 to 31 bytes.
    wide.hardLimit += std::string(20, '0');  // wider than the record too: warned twice
    const std::vector<SimKey> keys = {Keys({"ZDL:11111111:1:1:P1"})[0], wide};
    // ReaderWarnings is not told the key type name, so it warns by the narrower piece even though
    // Vantorix takes this element.
    EXPECT_EQ(sim::ReaderWarnings("8.5.1", keys).size(), 2u);
    EXPECT_EQ(ReadWithModule(sim::KeyDocument("8.5.1", keys), "Quorvane").records.size(), 1u);
    EXPECT_EQ(ReadWithModule(sim::KeyDocument("8.5.1", keys), "Vantorix").records.size(), 2u);
}

TEST(GeneratedDocumentWarnings, AFirstElementEndingBeyondTheFirstPieceIsWarnedAndNotTaken) {
    SimKey huge = Keys({"VTX:11111111:1:1:P1"})[0];
    huge.partNumber = std::string(400, '9');  // wider than the record as well
    const std::vector<SimKey> keys = {huge, Keys({"ZDL:22222222:2:2:P2"})[0]};
    EXPECT_EQ(sim::ReaderWarnings("8.5.1", keys).size(), 2u);
    // Read as Vantorix, so even the longer piece does not save this element.
    const ReadBack back = ReadWithModule(sim::KeyDocument("8.5.1", keys), "Vantorix");
    // The readers lose their place in it: the key after it goes too.
    ExpectSameKeys({}, back.records);
}

// The first key's element ending at the last byte of the readers' first
// piece is taken, and the simulator says nothing of the piece; one byte
// later it is lost, and the simulator says so.
TEST(GeneratedDocumentWarnings, TheFirstPieceEndsWhereTheReadersFirstPieceEnds) {
    const auto endOfFirstKey = [](const std::vector<SimKey>& keys) {
        const std::string document = sim::KeyDocument("8.5.1", keys);
        return document.find("</KeyDetails>") + std::strlen("</KeyDetails>");
    };
    for (const std::size_t end : {std::size_t{TESSARY_FIRST_PIECE_SIZE}, std::size_t{TESSARY_FIRST_PIECE_SIZE} + 1}) {
        SCOPED_TRACE("the first key ends at byte " + std::to_string(end));
        SimKey key = Keys({"VTX:11111111:1:1:P1"})[0];
        key.partNumber += std::string(end - endOfFirstKey({key}), '9');
        ASSERT_EQ(endOfFirstKey({key}), end);
        const std::vector<std::string> warnings = sim::ReaderWarnings("8.5.1", {key});
        const bool beyond = end > TESSARY_FIRST_PIECE_SIZE;
        const auto ofThePiece = [](const std::string& w) {
            return w.find("beyond the readers' first piece") != std::string::npos;
        };
        EXPECT_EQ(std::any_of(warnings.begin(), warnings.end(), ofThePiece), beyond);
        EXPECT_EQ(ReadWithModule(sim::KeyDocument("8.5.1", {key}), "Vantorix").records.size(), beyond ? 0u : 1u);
    }
}

// The host's verdict on each key of the document, in document order:
// "taken", "cut:<fields>" or "dropped:<reason>".
std::vector<std::string> Verdicts(const diag::KeysReading& decoded) {
    // Taken and dropped keys sit in two lists, so each verdict is paired with its position and
    // sorting merges them back into document order.
    std::vector<std::pair<std::size_t, std::string>> byPosition;
    for (const diag::KeyRecord& record : decoded.keys) {
        std::string cut;
        for (const diag::FieldCut& field : record.cut) cut += (cut.empty() ? "" : ",") + std::string(field.field);
        // Positions count from 1, so a record not matched to a key of the document gets 0 and
        // sorts to the front, where it upsets the expected order.
        const std::size_t position = record.document ? record.document->position : 0;
        byPosition.emplace_back(position, cut.empty() ? "taken" : "cut:" + cut);
    }
    for (const diag::DroppedKey& key : decoded.dropped) {
        byPosition.emplace_back(key.key.position, "dropped:" + std::string(key.reason));
    }
    std::sort(byPosition.begin(), byPosition.end());
    std::vector<std::string> verdicts;
    for (const auto& item : byPosition) verdicts.push_back(item.second);
    return verdicts;
}

std::vector<SimKey> NumberedKeys(int n) {
    std::vector<SimKey> keys;
    // The modulo keeps the serial number at 8 bytes, so nothing is cut, but numbers repeat: with
    // 12 keys, the 11th equals the 1st and the 12th equals the 2nd in every field. Only their
    // place in the document tells them apart.
    for (int i = 1; i <= n; ++i) keys.push_back({"0", "0000000" + std::to_string(i % 10), "1", "1", "P"});
    return keys;
}

struct LossCase {
    const char* name;
    const char* keyTypeName;
    const char* version;
    std::vector<SimKey> keys;
    // One entry for each key, in document order.
    std::vector<std::string> verdicts;
};

class ReaderLosses : public testing::TestWithParam<LossCase> {};

TEST_P(ReaderLosses, TheHostNamesWhatTheReadersCutAndDropped) {
    const LossCase& c = GetParam();
    const ReadBack back = ReadWithModule(sim::KeyDocument(c.version, c.keys), c.keyTypeName);
    const diag::KeysReading& decoded = back.account.findings;
    // Without a full reading there is nothing to compare the records with, so the test stops here.
    ASSERT_TRUE(decoded.fullReading.read) << decoded.fullReading.failure;
    // Counts the keys of the document, dropped ones included.
    EXPECT_EQ(decoded.fullReading.keys, c.keys.size());
    EXPECT_EQ(Verdicts(decoded), c.verdicts);
    // Each record carries its key's values whole, as the document has them.
    for (const diag::KeyRecord& record : decoded.keys) {
        ASSERT_TRUE(record.document);
        // The position counts from 1, the vector from 0.
        const SimKey& key = c.keys[record.document->position - 1];
        // Holds for cut fields too: with 12 licenses in use the record is cut, yet the document's
        // value is still "12".
        EXPECT_EQ(record.document->licenseInUse, key.licenseInUse);
        EXPECT_EQ(record.document->serialNumber, key.serialNumber);
    }
    EXPECT_EQ(decoded.serverVersionCut.has_value(), std::string(c.version).size() > 9);
    if (decoded.serverVersionCut) {
        EXPECT_EQ(decoded.serverVersionCut->document, c.version);
    }
}

SimKey WithLongPart(const char* option, std::size_t length) {
    SimKey key = Keys({option})[0];
    // Replaced after parsing; the option's own part only fills the fifth field that the parser
    // demands.
    key.partNumber = std::string(length, '9');
    return key;
}

// An unknown type costs only its own key, whereas an element longer than its piece also costs the
// keys after it. The same three keys run under both names: Quorvane drops the second and loses the
// third, Vantorix takes all three and cuts only the 38-byte part number.
const LossCase kLossCases[] = {
    {"NothingLost", "Vantorix", "8.5.1", Keys({"VTX:3F2A0B11:25:3:KV1000-01", "ZDL:7D0915A3:1:1:ZD0100-01"}),
     {"taken", "taken"}},
    {"EveryFieldTooWide", "Vantorix", "8.5.1", Keys({"VTX:123456789:123456789012:12:PN12345678"}),
     {"cut:serialNumber,hardLimit,licenseInUse,partNumber"}},
    {"TwelveInUse", "Vantorix", "8.5.1", Keys({"ZDL:7D0915A3:25:12:ZD0100-01"}), {"cut:licenseInUse"}},
    {"UnknownTypeAmongOthers", "Vantorix", "8.5.1",
     Keys({"VTX:11111111:1:1:P1", "7:22222222:2:2:P2", "ZQW:33333333:3:3:P3", "2:44444444:4:4:P4"}),
     {"taken", "dropped:unknown-type", "taken", "dropped:unknown-type"}},
    {"BeyondTheTenth", "Vantorix", "8.5.1", NumberedKeys(12),
     {"taken", "taken", "taken", "taken", "taken", "taken", "taken", "taken", "taken", "taken", "dropped:beyond-tenth",
      "dropped:beyond-tenth"}},
    // 200 bytes with its line feed: beyond the 184-byte piece, within 260.
    {"LaterElementBeyondThePiece", "Quorvane", "8.5.1",
     {Keys({"ZDL:11111111:1:1:P1"})[0], WithLongPart("VTX:22222222:2:2:P", 38), Keys({"ZQW:33333333:3:3:P3"})[0]},
     {"taken", "dropped:longer-than-piece", "dropped:after-lost-place"}},
    {"LaterElementWithinTheVantorixPiece", "Vantorix", "8.5.1",
     {Keys({"ZDL:11111111:1:1:P1"})[0], WithLongPart("VTX:22222222:2:2:P", 38), Keys({"ZQW:33333333:3:3:P3"})[0]},
     {"taken", "cut:partNumber", "taken"}},
    {"FirstElementBeyondTheFirstPiece", "Vantorix", "8.5.1",
     {WithLongPart("VTX:11111111:1:1:P", 400), Keys({"ZDL:22222222:2:2:P2"})[0]},
     {"dropped:beyond-first-piece", "dropped:after-lost-place"}},
    {"VersionPastNineCharacters", "Vantorix", "10.11.12.13", Keys({"VTX:3F2A0B11:25:3:KV1000-01"}), {"taken"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReaderLosses, testing::ValuesIn(kLossCases),
                         [](const testing::TestParamInfo<LossCase>& info) { return info.param.name; });

TEST(ReaderLossesOfOtherDocuments, AValueTakenVerbatimIsNotedAndItsRecordStillPlaced) {
    // The readers keep "&amp;" as it is written; the document means "&".
    const std::vector<SimKey> keys = Keys({"VTX:A&amp;B:1:1:P1", "ZDL:22222222:2:2:P2"});
    const ReadBack back = ReadWithModule(sim::KeyDocument("8.5.1", keys), "Vantorix");
    // The raw "A&amp;B" is 7 bytes and fits the 8 of the record, so nothing is cut. The record
    // must still be matched to its key although the two texts differ.
    EXPECT_EQ(Verdicts(back.account.findings), (std::vector<std::string>{"taken", "taken"}));
    ASSERT_FALSE(back.account.findings.keys.empty());
    ASSERT_TRUE(back.account.findings.keys[0].document);
    EXPECT_EQ(back.account.findings.keys[0].document->serialNumber, "A&B");
    const std::vector<std::string>& notes = back.account.record.notes;
    // Exactly one note: the second key, which has no entity, adds none.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("verbatim"), std::string::npos) << notes[0];
}

TEST(ReaderLossesOfOtherDocuments, ADocumentThatIsNotXmlIsNotComparedAndSaysWhy) {
    // 120 bytes end before the root element closes, which is the failure expected below.
    const std::string truncated = sim::KeyDocument("8.5.1", Keys({"VTX:11111111:1:1:P1"})).substr(0, 120);
    const ReadBack back = ReadWithModule(truncated, "Vantorix");
    const diag::ReadingInFull& reading = back.account.findings.fullReading;
    EXPECT_FALSE(reading.read);
    EXPECT_EQ(reading.failure, "the document ends before its root element closes");
    // Nothing may be called dropped when the document could not be read in full.
    EXPECT_TRUE(back.account.findings.dropped.empty());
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
    // A refusal has to come with a message, which Keys prints when an option fails.
    EXPECT_FALSE(error.empty());
}

// There must be exactly five fields. The type may not be empty, though the other four may, as
// "3::::" above shows. Values go into the document as written, so "1</SerialNumber>" would close
// its element early.
const BadKeyOption kBadKeyOptions[] = {
    {"FourFields", "VTX:1:2:3"},
    {"SixFields", "VTX:1:2:3:4:5"},
    {"EmptyType", ":1:2:3:4"},
    {"MarkupInAValue", "VTX:1</SerialNumber>:2:3:4"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyOptionErrors, testing::ValuesIn(kBadKeyOptions),
                         [](const testing::TestParamInfo<BadKeyOption>& info) { return info.param.name; });

}  // namespace
