// The host's decoders where they go beyond the tables: what a service
// result means given the lines that came with it, and when the module's
// 64-bit test disagrees with Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "DocumentHold.h"
#include "DriversArea.h"
#include "HostShape.h"
#include "KeyTypes.h"
#include "KeysArea.h"
#include "NotStored.h"
#include "Owners.h"
#include "ScopedTempDir.h"
#include "ServicesArea.h"
#include "SystemText.h"
#include "tessary.h"

namespace {

using diag::InquiryRecord;
using diag::ModuleLine;

// Feeds hand-made inquiry records, identifier strings, host names, key readings and real files in
// a temporary folder to the host's diag functions and compares the words they give back. Most
// groups work alike: a case struct holds input and expected text, a constant table lists the rows,
// and one parameterised test runs for each row. ServiceOutcome builds the record a service inquiry
// would leave, with the result and its lines in order, since the decoder reads both. Where the
// expected text is long, only its start or a part of it is compared, so the rest of the wording
// can change freely.
InquiryRecord ServiceOutcome(int result, std::vector<std::string> texts) {
    InquiryRecord outcome;
    outcome.result = result;
    for (std::string& text : texts) outcome.lines.push_back({2, std::move(text), TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION});
    return outcome;
}

// One service inquiry and its expected decoding. text is the selection as typed; result and lines
// are what the inquiry gave back for it.
struct ServiceCase {
    const char* name;
    const char* text;
    int result;
    std::vector<std::string> lines;
    const char* outcome;
    const char* service;  // null: none selected
};

class ServiceDecoding : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceDecoding, NamesTheOutcomeTheLinesShow) {
    const ServiceCase& c = GetParam();
    InquiryRecord outcome = ServiceOutcome(c.result, c.lines);
    // The selection text goes in beside the record because the record does not carry it: the
    // service named in the answer follows from the letters, as "hU" gives the protection service.
    const diag::ServiceStatus decoded = diag::DecodeService(outcome, diag::AnsiText::AsGiven(c.text));
    EXPECT_EQ(decoded.outcome, c.outcome);
    if (c.service == nullptr) {
        EXPECT_EQ(decoded.service, nullptr);
    } else {
        // service is a C string that may be null, so the null case is split off above and the
        // characters are compared here; EXPECT_EQ would compare two pointers.
        EXPECT_STREQ(decoded.service, c.service);
    }
}

// Rows that share a result differ only in their lines. Result -1 after a single label line means
// the service could not be opened, while -1 after two SERVICE PRESENT lines means its status could
// not be read. The letters count in either case ("H" and "h" both give the keys service), and text
// with none of them, such as "xy", selects nothing.
const ServiceCase kServiceCases[] = {
    {"Stopped", "H", 1, {"SERVICE PRESENT  : Quorvane Keys Server", TESSARY_LINE_SERVICE_STATE_PREFIX "The service is not running.\n"},
     "state", TESSARY_KEYS_SERVICE},
    // The same number without a state line: the manager did not open.
    {"ManagerUnavailable", "H", 1, {"Access denied.\r\n"}, "manager-unavailable", TESSARY_KEYS_SERVICE},
    {"NotInstalled", "uS", -1, {TESSARY_PROTECTION_SERVICE_LABEL, "The specified service does not exist as an installed service.\r\n"},
     "cannot-open", TESSARY_PROTECTION_SERVICE},
    {"StatusUnreadable", "S", -1,
     {"SERVICE PRESENT : Quorvane Protection Server", "SERVICE PRESENT : Quorvane Protection Installer :",
      "Access denied.\r\n"},
     "status-unreadable", TESSARY_PROTECTION_SERVICE},
    {"NothingSelected", "xy", 0, {}, "not-selected", nullptr},
    {"UndefinedState", "h", 9, {"SERVICE PRESENT  : Quorvane Keys Server", TESSARY_LINE_SERVICE_STATE_UNKNOWN},
     "state", TESSARY_KEYS_SERVICE},
    // S or U wins over H, in either place.
    {"HThenU", "hU", 4, {"SERVICE PRESENT : Quorvane Protection Server", TESSARY_LINE_SERVICE_STATE_PREFIX "The service is running.\n"},
     "state", TESSARY_PROTECTION_SERVICE},
};

// The row's name becomes the end of the test's name, so names within a table must be unique and
// hold only letters, digits or underscores; GoogleTest refuses others.
INSTANTIATE_TEST_SUITE_P(Cases, ServiceDecoding, testing::ValuesIn(kServiceCases),
                         [](const testing::TestParamInfo<ServiceCase>& info) { return info.param.name; });

// A service the module could not open: the system's text on its line tells
// a service that is not there from one this user may not open.
TEST(ServiceDecoding, SaysWhyTheServiceCouldNotBeOpened) {
    // The last row stands for a text that matches neither known error: it is quoted in the
    // meaning, without its closing line break.
    const struct {
        std::string line;
        std::string meaning;
    } kCases[] = {
        {rig::SystemText(ERROR_SERVICE_DOES_NOT_EXIST), "the service is not installed"},
        {rig::SystemText(ERROR_ACCESS_DENIED), "the service is installed, but this user may not open it"},
        {"Something else went wrong.\r\n", "the service cannot be opened: the module reported \"Something else went wrong.\""},
    };
    // This loop runs as one test, so each check prints the row's line to show which case failed.
    for (const auto& c : kCases) {
        // The label line comes first and the error text second, the same shape as the NotInstalled
        // row above.
        InquiryRecord outcome = ServiceOutcome(-1, {TESSARY_PROTECTION_SERVICE_LABEL, c.line});
        const diag::ServiceStatus decoded = diag::DecodeService(outcome, diag::AnsiText::AsGiven("S"));
        EXPECT_EQ(decoded.outcome, "cannot-open") << c.line;
        EXPECT_EQ(decoded.meaning, c.meaning) << c.line;
    }
}

// A state number outside the known ones must survive decoding: 9 stays 9 beside the name
// "unknown", so a reader can still look it up. This plain TEST may share its suite name with the
// parameterised one, because the latter's tests are registered under "Cases/ServiceDecoding".
TEST(ServiceDecoding, UndefinedStateIsNamedUnknownAndKeepsItsNumber) {
    InquiryRecord outcome = ServiceOutcome(9, {"SERVICE PRESENT  : Quorvane Keys Server", TESSARY_LINE_SERVICE_STATE_UNKNOWN});
    const diag::ServiceStatus decoded = diag::DecodeService(outcome, diag::AnsiText::AsGiven("H"));
    EXPECT_EQ(decoded.state, 9);
    EXPECT_EQ(decoded.stateName, "unknown");
}

// windows64 is what Windows itself says; noted tells whether the host must add a note because the
// identifier leads the module to another answer.
struct MachineCase {
    const char* name;
    const char* identifier;
    bool windows64;
    bool noted;
};

class MachineKind : public testing::TestWithParam<MachineCase> {};

// Only the presence of a note is checked here, not its wording; an empty string stands for no
// note.
TEST_P(MachineKind, NotesOnlyWhereTheModuleIsWrong) {
    const MachineCase& c = GetParam();
    EXPECT_EQ(!diag::MachineKindNote(c.identifier, c.windows64).empty(), c.noted);
}

// The expected notes follow from the start of the identifier: "AMD64" and "IA64" count as 64-bit,
// anything else does not, and a note is due when that differs from windows64. So "Intel64" on
// 64-bit Windows is noted, and so is "AMD64" on 32-bit Windows. The lower-case row pins that the
// comparison minds case.
const MachineCase kMachineCases[] = {
    {"Intel64On64BitWindows", "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel", true, true},
    {"Amd64On64BitWindows", "AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD", true, false},
    {"ItaniumOn64BitWindows", "IA64 Family 31", true, false},
    {"UnsetOn64BitWindows", "%PROCESSOR_IDENTIFIER%", true, true},
    {"X86On32BitWindows", "x86 Family 6 Model 15 Stepping 11, GenuineIntel", false, false},
    {"Amd64On32BitWindows", "AMD64 Family 16 Model 4 Stepping 3, AuthenticAMD", false, true},
    {"LowerCaseOn64BitWindows", "amd64 Family 25", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, MachineKind, testing::ValuesIn(kMachineCases),
                         [](const testing::TestParamInfo<MachineCase>& info) { return info.param.name; });

}  // namespace

// A server host as typed: blanks around it, a port or a whole address get a
// hint naming the host to give; a host alone gets none.
struct HostShapeCase {
    const char* name;
    const char* host;
    const char* hint;  // a part of the hint; null: none
};

class HostShape : public testing::TestWithParam<HostShapeCase> {};

// The port handed over is 6002 in every row, yet the row with 7002 must be hinted at too: a port
// in the host text is spotted whatever its number.
TEST_P(HostShape, HintsAtTheHostAlone) {
    const HostShapeCase& c = GetParam();
    const std::string hint = diag::HostShapeHint(c.host, 6002);
    if (c.hint == nullptr) {
        EXPECT_EQ(hint, "");
    } else {
        EXPECT_NE(hint.find(c.hint), std::string::npos) << hint;
    }
}

const HostShapeCase kHostShapes[] = {
    {"TrailingBlank", "keys.example ", "give \"keys.example\""},
    {"LeadingTab", "\tkeys.example", "give \"keys.example\""},
    {"Port", "keys.example:6002", "names a port: give the host alone (\"keys.example\")"},
    {"AddressWithPort", "127.0.0.1:7002", "(\"127.0.0.1\")"},
    {"Url", "http://keys.example/", "is an address: give the host alone (\"keys.example\")"},
    {"UrlWithPort", "http://keys.example:6002/keyinfo.xml", "(\"keys.example\")"},
    {"Name", "keys.example", nullptr},
    {"Address", "127.0.0.1", nullptr},
    {"Ipv6Address", "::1", nullptr},
    {"Empty", "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostShape, testing::ValuesIn(kHostShapes),
                         [](const testing::TestParamInfo<HostShapeCase>& info) { return info.param.name; });

// Why a document was not stored (result 10), as the host finds it after the
// call: each state of the working folder by its own cause, first match wins.
namespace {

using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

// Used to build paths, while the expected texts below spell out keyinfo.xml; a change of the
// macro's value must be carried into those texts.
constexpr char kDocument[] = TESSARY_KEY_DOCUMENT;

// One cause with the steps that bring it about. make may both change the folder and fill in taken,
// the bytes the host got hold of.
struct NotStoredCase {
    const char* name;
    // Makes the state in the current folder (`folder`, with its trailing
    // backslash); returns what stays held while the host looks.
    std::function<rig::UniqueFileHandle(const std::string& folder, diag::TakenDocument& taken)> make;
    const char* why;  // the start of the text
    const char* fix;  // a part of it
};

// Builds a taken document of a given size. The content is mere filler, as the causes that use it
// are told apart by the number of bytes.
diag::TakenDocument Taken(std::size_t bytes) {
    diag::TakenDocument taken;
    taken.taken = true;
    taken.bytes.assign(bytes, '<');
    return taken;
}

// Each make leaves one state behind. An empty handle means that nothing has to stay open;
// FolderGone and NotMade do nothing at all, and differ only in the folder the test hands them.
const NotStoredCase kNotStoredCases[] = {
    {"FolderGone",
     [](const std::string&, diag::TakenDocument&) { return rig::UniqueFileHandle(); },
     "the working folder ", "a folder that stays"},
    {"FolderInTheWay",
     [](const std::string& folder, diag::TakenDocument&) {
         ::CreateDirectoryA((folder + kDocument).c_str(), nullptr);
         return rig::UniqueFileHandle();
     },
     "keyinfo.xml in the working folder is a folder, not a file", "remove or rename the folder"},
    {"HardLink",
     [](const std::string& folder, diag::TakenDocument&) {
         // The other file must exist first, since a hard link is a second name for an existing
         // file.
         WriteFileBytes(folder + "other.xml", "kept");
         ::CreateHardLinkA((folder + kDocument).c_str(), (folder + "other.xml").c_str(), nullptr);
         return rig::UniqueFileHandle();
     },
     "keyinfo.xml in the working folder is a link to another file", "remove the link"},
    {"HeldWithoutWriteSharing",
     [](const std::string& folder, diag::TakenDocument&) {
         // The file is written and closed before it is opened again, because OPEN_EXISTING fails
         // on a missing file.
         WriteFileBytes(folder + kDocument, "old");
         // Sharing only reading makes any later open for writing fail for as long as this handle
         // lives, so it is returned to the test instead of being closed here.
         return rig::UniqueFileHandle(::CreateFileA((folder + kDocument).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
     },
     "keyinfo.xml is held open by another program", "close the program"},
    {"ReadOnly",
     [](const std::string& folder, diag::TakenDocument&) {
         // Written before the attribute is set; afterwards the file could no longer be opened for
         // writing.
         WriteFileBytes(folder + kDocument, "old");
         ::SetFileAttributesA((folder + kDocument).c_str(), FILE_ATTRIBUTE_READONLY);
         return rig::UniqueFileHandle();
     },
     "keyinfo.xml is read-only, or not writable for this user", "make keyinfo.xml writable"},
    {"NotMade", [](const std::string&, diag::TakenDocument&) { return rig::UniqueFileHandle(); },
     "keyinfo.xml could not be made: the working folder is not writable", "a folder you can write to"},
    {"AtTheCap",
     [](const std::string& folder, diag::TakenDocument& taken) {
         WriteFileBytes(folder + kDocument, "");
         // Exactly at the cap, so the answer counts as cut by the module. The row passes only if
         // the constant is 16777216, which is 16 * 1024 * 1024, as the expected text spells the
         // number out. The file on disk stays empty, so the size comes from the taken bytes.
         taken = Taken(TESSARY_LARGEST_KEY_DOCUMENT);
         return rig::UniqueFileHandle();
     },
     "the server's answer is larger than the 16777216 bytes the module stores; it kept the first 16777216",
     "a few kilobytes"},
    {"BrokenOff",
     [](const std::string& folder, diag::TakenDocument& taken) {
         WriteFileBytes(folder + kDocument, std::string(1059, '<'));
         // Well under the cap, so the same kind of state reads as a broken download, and the text
         // carries the byte count 1059.
         taken = Taken(1059);
         return rig::UniqueFileHandle();
     },
     "the download broke off after 1059 bytes", "ask again"},
};

class NotStoredCauses : public testing::TestWithParam<NotStoredCase> {};

TEST_P(NotStoredCauses, NameTheStateOfTheFolder) {
    const NotStoredCase& c = GetParam();
    // Declared first so that it is destroyed last: the held handle closes before the folder is
    // removed, which Windows would refuse while a file in it is open.
    ScopedTempDir work;
    // This row needs a path that does not exist, which make cannot arrange within an existing
    // folder, so the test points at a subfolder that it never creates.
    const bool gone = std::string(c.name) == "FolderGone";
    const std::string folder = gone ? work.path() + "gone\\" : work.path();
    diag::TakenDocument taken;
    // Must stay in scope until WhyNotStored has looked; dropping the result would close the handle
    // at once and the HeldWithoutWriteSharing state would be gone.
    const rig::UniqueFileHandle held = c.make(folder, taken);
    if (std::string(c.name) == "ReadOnly") {
        // Tries whether the attribute binds this user at all. OPEN_EXISTING leaves the content
        // alone, so the try does not disturb the state.
        const rig::UniqueFileHandle writable(::CreateFileA((folder + kDocument).c_str(), GENERIC_WRITE, 0, nullptr,
                                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (writable) {
            ::SetFileAttributesA((folder + kDocument).c_str(), FILE_ATTRIBUTE_NORMAL);
            // GTEST_SKIP returns from the test, so the attribute is put back before it; the reset
            // at the end is not reached on this path.
            GTEST_SKIP() << "this user writes a read-only file all the same (root, under Wine)";
        }
    }
    const diag::NotStoredCause cause = diag::WhyNotStored(folder + kDocument, taken);
    // rfind with position 0 can match only at the very start, so this is a prefix check that does
    // not search the rest of the text.
    EXPECT_EQ(cause.why.rfind(c.why, 0), 0u) << cause.why;
    EXPECT_NE(std::string(cause.fix).find(c.fix), std::string::npos) << cause.fix;
    ::SetFileAttributesA((folder + kDocument).c_str(), FILE_ATTRIBUTE_NORMAL);  // for the folder's removal
}

INSTANTIATE_TEST_SUITE_P(Host, NotStoredCauses, testing::ValuesIn(kNotStoredCases),
                         [](const testing::TestParamInfo<NotStoredCase>& info) { return std::string(info.param.name); });

}  // namespace

// The readers on the bytes the host took set beside what the server
// inquiry's lines reported: another program's document in between shows.
namespace {

// Only the serial number is set, as the comparison below is about versions and serials.
diag::KeyRecord Record(const char* serial) {
    diag::KeyRecord record;
    record.serialNumber = serial;
    return record;
}

struct ChangeCase {
    const char* name;
    const char* readVersion;
    std::vector<const char*> readSerials;
    const char* told;  // the start of the text; null: no change
};

// Every row is set against version "8.5.1" with AAAA0001 and AAAA0002, fixed in the test. A
// version that is a beginning of the reported one, such as "8.5", counts as the same. The serials
// must match in order too: the same two swapped are told as a change. The long row also pins the
// wording for one and several, "1 key" and "2 keys".
const ChangeCase kChangeCases[] = {
    {"TheSameDocument", "8.5.1", {"AAAA0001", "AAAA0002"}, nullptr},
    // ProdSrvVer delivers fewer bytes of a long version than the inquiry's line.
    {"AVersionTheReaderCuts", "8.5", {"AAAA0001", "AAAA0002"}, nullptr},
    {"RewrittenWithOtherKeys", "9.0.0", {"BBBB0001"},
     "the server inquiry reported version \"8.5.1\" and 2 keys (AAAA0001, AAAA0002); the document the host took "
     "right after it holds version \"9.0.0\" and 1 key (BBBB0001)"},
    {"RewrittenWithTheSameVersion", "8.5.1", {"AAAA0002", "AAAA0001"}, "the server inquiry reported"},
    {"RewrittenEmpty", "", {}, "the server inquiry reported"},
};

class DocumentChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(DocumentChange, IsToldWhenTheReadersFindAnotherDocument) {
    const ChangeCase& c = GetParam();
    // The document as the server inquiry reported it; the version and serials here are the ones
    // the expected texts quote.
    const diag::RunDocument run{nullptr, nullptr, "8.5.1", {"AAAA0001", "AAAA0002"}};
    std::vector<diag::KeyRecord> keys;
    for (const char* serial : c.readSerials) keys.push_back(Record(serial));
    // The diag:: is needed: within this test the bare name means the fixture class.
    const std::string told = diag::DocumentChange(run, c.readVersion, keys);
    if (c.told == nullptr) {
        EXPECT_EQ(told, "");
    } else {
        EXPECT_EQ(told.rfind(c.told, 0), 0u) << told;
    }
}

INSTANTIATE_TEST_SUITE_P(Host, DocumentChange, testing::ValuesIn(kChangeCases),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Licence counts as a document writes them: decimal digits, white space
// around them or not, up to 64 bits; anything else is no number.
TEST(LicenceCounts, AreNumbersTheDocumentWritesAsDigits) {
    // 18446744073709551615 is 2^64 - 1, the largest value that fits; one more must give no number
    // instead of wrapping or stopping at the limit. The signed rows matter because the C library's
    // strtoull would accept "-1" and "+1".
    const struct {
        const char* text;
        std::optional<unsigned long long> number;
    } kCounts[] = {
        {"25", 25ULL},
        {" 25 ", 25ULL},
        {"\t25\r\n", 25ULL},
        {"999999999999999999", 999999999999999999ULL},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt},
        {"2 5", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    // Compares optionals, so no number and the number 0 stay distinct.
    for (const auto& count : kCounts) EXPECT_EQ(diag::LicenceCount(count.text), count.number) << count.text;
}

}  // namespace
