// ParseFile through its decorated export: the records of the document in a
// caller's array of ten that sits against a no-access page, records past the
// count untouched, the pieces read where and as large as the passes say, and
// the document always closed again.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "GuardedMemory.h"
#include "ImportPatch.h"
#include "ModuleFixture.h"
#include "ReadLog.h"
#include "ReaderCases.h"

using testing_support::KeyDetailsCase;
using testing_support::FileExists;
using rig::GuardedMemory;
using testing_support::ReadFileBytes;
using rig::ReadLog;
using testing_support::WriteFileBytes;

namespace {

// Fill byte of the record array before the call. A byte that still holds it afterwards counts as
// not written, which is how the records past the count are checked.
constexpr unsigned char kUntouched = 0xA5;
// A real count is not negative, so a call that stores no count can be told apart from one that
// stores 0.
constexpr int kCountUntouched = -7;

struct ParseResult {
    // Starts as -1 so that a Parse that gives up before the call cannot pass for the 0 that the
    // tests expect.
    int result = -1;
    int count = kCountUntouched;
    std::vector<std::string> records;  // the first `count` records, described
    bool restUntouched = true;         // records from index `count` on
};

class KeyDetailsReader : public testing_support::ModuleFixture {
protected:
    // ParseFile with guarded storage for the ten records and the count.
    ParseResult Parse(const char* keyTypeName) {
        ParseResult parsed;
        auto parseFile = module_.require<TessaryParseFileFn>(TESSARY_PARSEFILE_EXPORT);
        GuardedMemory records(sizeof(keyInfo) * TESSARY_KEY_RECORDS, kUntouched);
        GuardedMemory count(sizeof(int));
        // Without the export or the guarded memory there is nothing to call or to write to. The
        // defaults go back, and their count of -7 fails the count comparison of the calling test.
        if (parseFile == nullptr || records.as<keyInfo>() == nullptr || count.as<int>() == nullptr) return parsed;
        *count.as<int>() = kCountUntouched;
        std::string name = keyTypeName;
        parsed.result = parseFile(name.data(), records.as<keyInfo>(), count.as<int>());
        parsed.count = *count.as<int>();
        // A count outside the array would lead DescribeRecords and the loop below out of the
        // guarded storage, so it goes back as it is, for the caller's comparison to fail.
        if (parsed.count < 0 || parsed.count > TESSARY_KEY_RECORDS) return parsed;
        parsed.records = testing_support::DescribeRecords(records.as<keyInfo>(), parsed.count);
        const unsigned char* bytes = records.as<unsigned char>();
        // Compares raw bytes, padding included, from the first record past the count: with 2
        // records it starts at byte 2 * sizeof(keyInfo).
        for (size_t i = sizeof(keyInfo) * parsed.count; i < records.size(); ++i) {
            if (bytes[i] != kUntouched) parsed.restUntouched = false;
        }
        return parsed;
    }
};

class KeyDetailsDocuments : public KeyDetailsReader, public testing::WithParamInterface<KeyDetailsCase> {};

}  // namespace

TEST_P(KeyDetailsDocuments, FillsOneRecordPerKnownKey) {
    const KeyDetailsCase& c = GetParam();
    WriteFileBytes(DocumentPath(), c.document);
    ReadLog streams(module_.handle());
    ASSERT_TRUE(streams.applied());
    const ParseResult parsed = Parse(c.keyTypeName);
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.count, static_cast<int>(c.records.size()));
    EXPECT_EQ(parsed.records, c.records);
    EXPECT_TRUE(parsed.restUntouched) << "a record past the count was written";
    EXPECT_EQ(streams.opens(), 1);
    EXPECT_EQ(streams.closes(), 1);
    // Read, and in pieces of at most the first piece's size.
    EXPECT_FALSE(streams.reads().empty()) << "no read of the document was seen";
    for (const auto& read : streams.reads()) EXPECT_LE(read.requested, 500u);
    EXPECT_EQ(ReadFileBytes(DocumentPath()), c.document);
    EXPECT_TRUE(capture_.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyDetailsDocuments, testing::ValuesIn(testing_support::KeyDetailsCases()),
                         [](const testing::TestParamInfo<KeyDetailsCase>& info) { return info.param.name; });

// The piece sizes of the later passes, chosen by the key type name.
struct PieceSizeCase {
    const char* keyTypeName;
    size_t laterPiece;
};

void PrintTo(const PieceSizeCase& c, std::ostream* out) { *out << c.keyTypeName; }

class KeyDetailsPasses : public KeyDetailsReader, public testing::WithParamInterface<PieceSizeCase> {};

TEST_P(KeyDetailsPasses, ReadOnePieceAtTheRunningPositionPerPass) {
    const std::string document = testing_support::KeysDocument({
        "<KeyDetails><KeyType>0</KeyType><SerialNumber>P0000001</SerialNumber></KeyDetails>",
        "<KeyDetails><KeyType>1</KeyType><SerialNumber>P0000002</SerialNumber></KeyDetails>",
        "<KeyDetails><KeyType>3</KeyType><SerialNumber>P0000003</SerialNumber></KeyDetails>",
    }, "\r\n");
    WriteFileBytes(DocumentPath(), document);
    // Each later pass reads just behind the closing tag of the element before,
    // counted in bytes of the file, CRs included.
    std::vector<long> expectedOffsets = {0};
    // The closing tag is 13 bytes long, so end + 13 is the first byte behind it. With 95 bytes of
    // header lines and elements of 82 bytes plus CR LF, the expected offsets are 0, 177, 261 and
    // 345; at 345 only the last 15 bytes of the 360-byte document are left. Searching on from end
    // + 1 keeps a tag from being found twice.
    for (size_t end = document.find("</KeyDetails>"); end != std::string::npos;
         end = document.find("</KeyDetails>", end + 1)) {
        expectedOffsets.push_back(static_cast<long>(end + 13));
    }
    ReadLog streams(module_.handle());
    ASSERT_TRUE(streams.applied());
    const ParseResult parsed = Parse(GetParam().keyTypeName);
    EXPECT_EQ(parsed.count, 3);

    std::vector<long> offsets;
    for (const auto& read : streams.reads()) offsets.push_back(read.offset);
    EXPECT_EQ(offsets, expectedOffsets);
    EXPECT_EQ(streams.seeks(), static_cast<int>(streams.reads().size())) << "one seek per read";
    ASSERT_FALSE(streams.reads().empty());
    EXPECT_EQ(streams.reads()[0].requested, 500u);
    for (size_t i = 1; i < streams.reads().size(); ++i) EXPECT_EQ(streams.reads()[i].requested, GetParam().laterPiece);
}

// The exact spelling "Vantorix" gets 260-byte pieces; the same word in lower case, another name
// and the empty name get 184.
const PieceSizeCase kPieceSizes[] = {{"Vantorix", 260}, {"vantorix", 184}, {"Quorvane", 184}, {"", 184}};

INSTANTIATE_TEST_SUITE_P(Names, KeyDetailsPasses, testing::ValuesIn(kPieceSizes),
                         [](const testing::TestParamInfo<PieceSizeCase>& info) {
                             // GoogleTest does not accept an empty case name, so the empty key
                             // type name is recognised by its position, index 3. Reordering
                             // kPieceSizes means changing this index too.
                             return info.index == 3 ? std::string("Empty") : std::string(info.param.keyTypeName);
                         });

TEST_F(KeyDetailsReader, SingleKeyEndsInTheFirstPass) {
    WriteFileBytes(DocumentPath(), testing_support::KeysDocument({"<KeyDetails><KeyType>0</KeyType></KeyDetails>"}));
    ReadLog streams(module_.handle());
    ASSERT_TRUE(streams.applied());
    EXPECT_EQ(Parse("Vantorix").count, 1);
    EXPECT_EQ(streams.reads().size(), 1u) << "the end test saw \"/KeysInfo\" in the first pass";
}

TEST_F(KeyDetailsReader, NoDocumentGivesNoRecordAndLeavesAnEmptyFile) {
    // The test must start without a document, or the empty file found at the end would not show
    // that the call created it.
    ASSERT_FALSE(FileExists(DocumentPath()));
    const ParseResult parsed = Parse("Vantorix");
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.count, 0);
    EXPECT_TRUE(parsed.restUntouched);
    EXPECT_TRUE(FileExists(DocumentPath()));
    EXPECT_EQ(ReadFileBytes(DocumentPath()), "");
}

TEST_F(KeyDetailsReader, DocumentHeldWithoutSharingGivesNoRecord) {
    WriteFileBytes(DocumentPath(), testing_support::KeysDocument({"<KeyDetails><KeyType>0</KeyType></KeyDetails>"}));
    // Share mode 0 makes other opens of the file fail until this handle is closed, so it has to
    // stay open while Parse runs.
    const HANDLE held = ::CreateFileA(DocumentPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ReadLog streams(module_.handle());
    ASSERT_TRUE(streams.applied());
    const ParseResult parsed = Parse("Vantorix");
    ::CloseHandle(held);
    EXPECT_EQ(parsed.count, 0);
    EXPECT_TRUE(parsed.restUntouched);
    // Nothing could be opened, so a close counted here would be one without a stream of its own.
    EXPECT_EQ(streams.opens(), 0);
    EXPECT_EQ(streams.closes(), 0);
}

TEST_F(KeyDetailsReader, NullArgumentsAreNotWritten) {
    WriteFileBytes(DocumentPath(), testing_support::KeysDocument({"<KeyDetails><KeyType>0</KeyType></KeyDetails>"}));
    auto parseFile = module_.require<TessaryParseFileFn>(TESSARY_PARSEFILE_EXPORT);
    ASSERT_NE(parseFile, nullptr);
    char name[] = "Vantorix";
    keyInfo records[TESSARY_KEY_RECORDS] = {};
    int count = kCountUntouched;
    // Called directly, since Parse passes real storage for both outputs. The count starts at -7,
    // so the 0 shows that it is stored even without an array.
    EXPECT_EQ(parseFile(name, nullptr, &count), 0);
    EXPECT_EQ(count, 0) << "no array, no record filled";
    EXPECT_EQ(parseFile(name, records, nullptr), 0);
    EXPECT_STREQ(records[0].typeCode, TESSARY_TYPE_CODE_VTX);
    // The first call left the count at 0 and the second had no count to write, so the 1 comes from
    // this call.
    EXPECT_EQ(parseFile(nullptr, records, &count), 0);
    EXPECT_EQ(count, 1) << "a null key type name is not \"Vantorix\"";
}

// A document without end: every read delivers one element of an unknown key
// type whose closing tag ends the 260-byte piece, so every pass moves the
// running position on by a whole piece, towards the end of its 32 bits.
namespace {

// Takes the place of the module's fseek and fread. The offsets are static because these C
// callbacks get no object; they keep the extremes over all seeks.
struct EndlessDocument {
    static long lowestOffset, highestOffset;
    static int __cdecl Seek(FILE*, long offset, int);
    static size_t __cdecl Read(void* buffer, size_t size, size_t count, FILE*);
};

long EndlessDocument::lowestOffset = 0, EndlessDocument::highestOffset = 0;

int __cdecl EndlessDocument::Seek(FILE*, long offset, int) {
    // The offset is noted before it is refused, so an overflow shows in lowestOffset even if the
    // caller ignores the -1.
    if (offset < lowestOffset) lowestOffset = offset;
    if (offset > highestOffset) highestOffset = offset;
    return offset < 0 ? -1 : 0;
}

size_t __cdecl EndlessDocument::Read(void* buffer, size_t size, size_t count, FILE*) {
    // The opening tag and key type take 32 bytes, then come 215 spaces and the 13-byte closing
    // tag: 260 in all. A request for 500 bytes gets these 260 too.
    static const std::string element =
        "<KeyDetails><KeyType>2</KeyType>" + std::string(260 - 32 - 13, ' ') + "</KeyDetails>";
    const size_t bytes = std::min(size * count, element.size());
    std::memcpy(buffer, element.data(), bytes);
    // Like fread, returns the number of whole items, not of bytes.
    return bytes / size;
}

}  // namespace

TEST_F(KeyDetailsReader, DocumentPast2GiBEndsTheReadingBeforeTheOffsetOverflows) {
    // Opening and closing stay real, on an empty file; what the passes read comes from the two
    // replaced calls alone.
    WriteFileBytes(DocumentPath(), "");
    rig::ImportPatch seek(module_.handle(), "msvcrt.dll", "fseek",
                          reinterpret_cast<const void*>(&EndlessDocument::Seek));
    rig::ImportPatch read(module_.handle(), "msvcrt.dll", "fread",
                          reinterpret_cast<const void*>(&EndlessDocument::Read));
    ASSERT_TRUE(seek.applied() && read.applied());
    const ParseResult parsed = Parse("Vantorix");
    EXPECT_EQ(parsed.count, 0);
    EXPECT_EQ(EndlessDocument::lowestOffset, 0) << "a read was placed at a negative offset";
    // The limit is 2147483647, so the highest offset must lie above 2147483047, within 600 bytes
    // of it. In steps of 260 bytes that takes over eight million passes, which shows that the
    // reading did not simply stop early.
    EXPECT_GT(EndlessDocument::highestOffset, INT32_MAX - 600) << "the reading went on to the end of the offset range";
}
