// The reader cases of the Wine suites, natively under AddressSanitizer and
// UndefinedBehaviorSanitizer: output buffers are heap blocks of exactly the
// size a host passes, so a byte written or read past one is a finding.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "KeyDocument.h"
#include "ReaderCases.h"
#include "tessary.h"

using testing_support::ElementTextCase;
using testing_support::KeyDetailsCase;
using testing_support::ServerVersionCase;
using tessary::GetElementText;
using tessary::kKeyDocumentName;

namespace {

// Fill byte put into an output buffer before the call under test; a byte that still holds it
// afterwards counts as unwritten. It is not zero, so a missing terminator cannot pass for one.
constexpr unsigned char kUntouched = 0xA5;

// A fresh working directory for the test's "keyinfo.xml".
class WorkingDirectory : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/tessary-native-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        previous_ = previous;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
    }
    // GoogleTest runs this even when SetUp stopped at a failed assertion, hence the tests for
    // empty members. The order matters: the document's name is relative, so it is removed before
    // leaving the folder, and rmdir removes only an empty folder.
    void TearDown() override {
        std::remove(kKeyDocumentName);
        if (!previous_.empty()) EXPECT_EQ(chdir(previous_.c_str()), 0);
        if (!folder_.empty()) rmdir(folder_.c_str());
    }
    // A failed ASSERT returns from this helper alone; the calling test goes on, though it is
    // marked as failed.
    static void WriteDocument(const std::string& bytes) {
        FILE* file = std::fopen(kKeyDocumentName, "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }

private:
    std::string folder_, previous_;
};

// WorkingDirectory already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class NativeKeyDetails : public WorkingDirectory, public testing::WithParamInterface<KeyDetailsCase> {};
class NativeServerVersion : public WorkingDirectory, public testing::WithParamInterface<ServerVersionCase> {};
class NativeElementText : public testing::TestWithParam<ElementTextCase> {};

}  // namespace

TEST_P(NativeKeyDetails, FillsOneRecordPerKnownKey) {
    const KeyDetailsCase& c = GetParam();
    WriteDocument(c.document);
    std::unique_ptr<keyInfo[]> records(new keyInfo[TESSARY_KEY_RECORDS]);
    std::memset(records.get(), kUntouched, sizeof(keyInfo) * TESSARY_KEY_RECORDS);
    // No valid count is negative, so a count the reader never sets fails the comparison below.
    std::unique_ptr<int> count(new int(-7));
    std::string name = c.keyTypeName;
    EXPECT_EQ(ParseFile(name.data(), records.get(), count.get()), 0);
    // Fatal on a mismatch, because the count bounds the reads of the records in the lines that
    // follow.
    ASSERT_EQ(*count, static_cast<int>(c.records.size()));
    EXPECT_EQ(testing_support::DescribeRecords(records.get(), *count), c.records);
    const auto* bytes = reinterpret_cast<const unsigned char*>(records.get());
    // Checks the tail behind the reported records: with three records of 37 bytes, bytes 111 to
    // 369 of the ten-record block must still hold the fill.
    for (size_t i = sizeof(keyInfo) * *count; i < sizeof(keyInfo) * TESSARY_KEY_RECORDS; ++i) {
        ASSERT_EQ(bytes[i], kUntouched) << "byte " << i << " past the count was written";
    }
}

TEST_P(NativeServerVersion, DeliversTheVersionText) {
    const ServerVersionCase& c = GetParam();
    WriteDocument(c.document);
    std::unique_ptr<char[]> version(new char[TESSARY_VERSION_TEXT_SIZE]);
    std::memset(version.get(), kUntouched, TESSARY_VERSION_TEXT_SIZE);
    EXPECT_EQ(ProdSrvVer(version.get()), 0);
    // strnlen returns the full size when it finds no NUL, so the strict comparison proves
    // termination before the text is read as a C string.
    ASSERT_LT(strnlen(version.get(), TESSARY_VERSION_TEXT_SIZE), static_cast<size_t>(TESSARY_VERSION_TEXT_SIZE));
    EXPECT_EQ(std::string(version.get()), c.version);
}

TEST_P(NativeElementText, IsTheTextBetweenTheFirstTags) {
    const ElementTextCase& c = GetParam();
    // Exact-size copies, so a search past the end of any of them is a finding.
    std::unique_ptr<char[]> text(new char[c.text.size()]), opening(new char[c.openingTag.size()]),
        closing(new char[c.closingTag.size()]);
    // The copies carry no terminator; their lengths travel only in the views passed below.
    std::memcpy(text.get(), c.text.data(), c.text.size());
    std::memcpy(opening.get(), c.openingTag.data(), c.openingTag.size());
    std::memcpy(closing.get(), c.closingTag.data(), c.closingTag.size());
    const std::string_view result = GetElementText({text.get(), c.text.size()}, {opening.get(), c.openingTag.size()},
                                                   {closing.get(), c.closingTag.size()});
    EXPECT_EQ(std::string(result), c.expected);
}

// The case's name becomes part of the test's name, so names must be unique within a list and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NativeKeyDetails, testing::ValuesIn(testing_support::KeyDetailsCases()),
                         [](const testing::TestParamInfo<KeyDetailsCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Cases, NativeServerVersion, testing::ValuesIn(testing_support::ServerVersionCases()),
                         [](const testing::TestParamInfo<ServerVersionCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Cases, NativeElementText, testing::ValuesIn(testing_support::ElementTextCases()),
                         [](const testing::TestParamInfo<ElementTextCase>& info) { return info.param.name; });
