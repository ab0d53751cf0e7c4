// The report channel: what reaches the reporting library, and the flush.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "ReportCapture.h"
#include "ReportChannel.h"
#include "ScopedTempDir.h"
#include "SystemText.h"
#include "TessaryModule.h"
#include "WineExpectations.h"
#include "tessary.h"

using rig::SystemText;
using tessary::Flush;
using tessary::ModuleTag;
using tessary::ReportLine;
using tessary::ReportSystemError;
using testing_support::ReportCapture;
using testing_support::ScopedTempDir;

namespace {

LONGLONG SizeOnDisk(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

TEST(ModuleEntry, LoadingAndUnloadingReportsNothing) {
    ReportCapture capture;
    {
        testing_support::TessaryModule module;
        ASSERT_NE(module.handle(), nullptr);
    }
    EXPECT_TRUE(capture.records().empty()) << "neither reporting entry may be called at load or unload";
}

TEST(ReportChannel, LineCarriesLevelTagAndVersion) {
    ReportCapture capture;
    ReportLine(TESSARY_LINE_NOT_REGISTERED);
    ReportLine("Details of Keys Found:", ModuleTag, Flush::No);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.kind, VESTRIAL_RECORD_LINE);
        EXPECT_EQ(record.level, 2);
        EXPECT_EQ(record.tag, TESSARY_MODULE_TAG);
        EXPECT_EQ(record.version, TESSARY_MODULE_VERSION);
    }
    EXPECT_EQ(records[0].text, TESSARY_LINE_NOT_REGISTERED);
    EXPECT_EQ(records[1].text, "Details of Keys Found:");
}

TEST(ReportChannel, FailedRecordingIsIgnored) {
    ReportCapture capture;
    capture.answer(1);
    ReportLine("first");
    ReportLine("second");
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(ReportSystemError, UnknownCodeGivesOneFallbackLine) {
    constexpr DWORD kUnknown = 0x2000BEEF;
    ASSERT_EQ(SystemText(kUnknown), TESSARY_LINE_UNKNOWN_ERROR) << "the system table must not hold the probe code";
    ReportCapture capture;
    ReportSystemError(kUnknown);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, TESSARY_LINE_UNKNOWN_ERROR);
    EXPECT_EQ(records[0].tag, TESSARY_MODULE_TAG);
    EXPECT_EQ(records[0].version, TESSARY_MODULE_VERSION);
    EXPECT_EQ(records[0].level, 2);
}

// The system's texts written out, apart from the oracle: rig::SystemText
// asks the system as the module does, so a wrong flag or language in both
// would pass every comparison with it. Texts of the plain kind, one with an
// insert (%1) left as it is, and the fallback, each byte for byte with its
// line end: as Wine's table holds them, and Windows' in US English.
struct LiteralCase {
    const char* name;
    DWORD code;
    const char* wine;
    const char* windows;
};

void PrintTo(const LiteralCase& c, std::ostream* out) { *out << c.name; }

const LiteralCase kLiteralCases[] = {
    {"FileNotFound", ERROR_FILE_NOT_FOUND, "File not found.\r\n", "The system cannot find the file specified.\r\n"},
    {"AccessDenied", ERROR_ACCESS_DENIED, "Access denied.\r\n", "Access is denied.\r\n"},
    {"ServiceDoesNotExist", ERROR_SERVICE_DOES_NOT_EXIST, "Service does not exist.\r\n",
     "The specified service does not exist as an installed service.\r\n"},
    {"InsertKept", ERROR_BAD_EXE_FORMAT, "Bad EXE format for %1.\r\n",
     "%1 is not a valid Win32 application.\r\n"},
    {"UnknownCode", 0x2000BEEF, TESSARY_LINE_UNKNOWN_ERROR, TESSARY_LINE_UNKNOWN_ERROR},
};

class SystemTextLiteral : public testing::TestWithParam<LiteralCase> {};

TEST_P(SystemTextLiteral, ModuleAndOracleGiveTheSystemsOwnText) {
    const LiteralCase& c = GetParam();
    const std::string expected = testing_support::OnWine(c.wine, c.windows);
    EXPECT_EQ(SystemText(c.code), expected) << "the oracle";
    ReportCapture capture;
    ReportSystemError(c.code);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{expected}) << "the module";
}

INSTANTIATE_TEST_SUITE_P(Texts, SystemTextLiteral, testing::ValuesIn(kLiteralCases),
                         [](const testing::TestParamInfo<LiteralCase>& info) { return info.param.name; });

// A fully buffered stream of the test's own: the runtime keeps its bytes
// until a flush, so the file's size on disk shows whether one happened.
class StreamFlush : public testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.path() + "pending.txt";
        stream_ = std::fopen(path_.c_str(), "w");
        ASSERT_NE(stream_, nullptr);
        ASSERT_EQ(std::setvbuf(stream_, nullptr, _IOFBF, 4096), 0);
        std::fputs("written before the line", stream_);
        ASSERT_EQ(SizeOnDisk(path_), 0);
    }
    void TearDown() override {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    ScopedTempDir dir_;
    std::string path_;
    FILE* stream_ = nullptr;
};

TEST_F(StreamFlush, ReportLineFlushesEveryStream) {
    ReportCapture capture;
    ReportLine("line");
    EXPECT_EQ(SizeOnDisk(path_), 23);
}

TEST_F(StreamFlush, LineWithoutFlushLeavesStreams) {
    ReportCapture capture;
    ReportLine("line", ModuleTag, Flush::No);
    EXPECT_EQ(SizeOnDisk(path_), 0);
}

TEST_F(StreamFlush, SystemErrorLineFlushes) {
    ReportCapture capture;
    ReportSystemError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SizeOnDisk(path_), 23);
}
