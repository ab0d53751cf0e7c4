// The registry probes against the prefix's real registry: which key
// driver descriptions are registered, and the system driver's version line.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "DriverMachine.h"
#include "DriverRegistry.h"
#include "ReportCapture.h"
#include "tessary.h"

using namespace testing_support;
using testing_support::ReportCapture;
using tessary::GetSystemDriverVersion;
using tessary::GetUSBDriverRegistration;

namespace {

// The probe must match these texts exactly: the cases below expect another letter case, a trailing
// blank or a mere prefix to miss.
const char kVantorix[] = "Delvora USB Vantorix/Zandarel";
const char kQuorvane[] = "Delvora Quorvane Hardware Key";
const char kNotRegistered[] = TESSARY_LINE_NOT_REGISTERED;

// One subkey of the class key. A nullopt `driverDesc` makes the subkey without a description
// value, which the probe has to step over.
struct Instance {
    std::string name;
    std::optional<RegistryValue> driverDesc;
};

// `found` is a bit set: 1 for the Vantorix text, 2 for the Quorvane text, so both give 3 and a
// repeated one still gives its single bit. `notRegisteredLine` is expected when subkeys exist but
// none matches; a missing or empty class key is silent.
struct RegistrationCase {
    const char* name;
    bool classKey;
    std::vector<Instance> instances;
    int found;
    bool notRegisteredLine;
};

// Found by gtest through argument-dependent lookup, so a failure prints the case name instead of a
// dump of the struct's bytes.
void PrintTo(const RegistrationCase& c, std::ostream* out) { *out << c.name; }

// Keeps exactly the bytes given. Passing a C string drops its terminating NUL, which is how the
// cases without a NUL are made.
RegistryValue Binary(const std::string& bytes) { return {REG_BINARY, bytes}; }

// The description, a NUL and filler up to `total` bytes.
RegistryValue DescriptionIn(std::size_t total) {
    // The NUL is added explicitly because the filler is not NUL: the 29 characters and the NUL
    // take 30 bytes, so a total of 255 leaves 225 bytes of 'j' that the match must ignore. `total`
    // has to be at least 30, or resize would cut the description.
    std::string bytes = std::string(kQuorvane) + std::string(1, '\0');
    bytes.resize(total, 'j');
    return Binary(bytes);
}

const RegistrationCase kRegistrationCases[] = {
    {"NoClassKey", false, {}, 0, false},
    {"NoSubkeys", true, {}, 0, false},
    {"NoDriverDesc", true, {{"0000", std::nullopt}, {"0001", std::nullopt}}, 0, true},
    {"NoMatch", true, {{"0000", Text("USB Root Hub")}, {"0001", Text("Generic USB Hub")}}, 0, true},
    {"Quorvane", true, {{"0000", Text("USB Root Hub")}, {"0001", Text(kQuorvane)}}, 2, false},
    {"Vantorix", true, {{"0000", Text(kVantorix)}}, 1, false},
    {"Both", true, {{"0000", Text(kQuorvane)}, {"0001", Text("USB Root Hub")}, {"0002", Text(kVantorix)}}, 3, false},
    {"QuorvaneTwice", true, {{"0000", Text(kQuorvane)}, {"0001", Text(kQuorvane)}}, 2, false},
    {"LetterCase", true, {{"0000", Text("Delvora Quorvane hardware key")}}, 0, true},
    {"TrailingBlank", true, {{"0000", Text(std::string(kQuorvane) + " ")}}, 0, true},
    {"Prefix", true, {{"0000", Text("Delvora Quorvane Hardware")}}, 0, true},
    // Data of any type, taken up to its first NUL within what was returned.
    {"BinaryWithoutNul", true, {{"0000", Binary(kQuorvane)}}, 2, false},
    {"ExpandString", true, {{"0000", RegistryValue{REG_EXPAND_SZ, std::string(kVantorix) + '\0'}}}, 1, false},
    {"MultiStringFirstEntry", true,
     {{"0000", RegistryValue{REG_MULTI_SZ, std::string(kQuorvane) + '\0' + "Other" + '\0' + '\0'}}}, 2, false},
    {"DwordData", true, {{"0000", RegistryValue{REG_DWORD, std::string("\x37\0\0\0", 4)}}}, 0, true},
    {"EmptyData", true, {{"0000", Binary("")}}, 0, true},
    // The 255-byte capacity: a value that fits matches, a larger one does not.
    {"DescriptionIn255Bytes", true, {{"0000", DescriptionIn(255)}}, 2, false},
    {"DescriptionIn256Bytes", true, {{"0000", DescriptionIn(256)}}, 0, true},
    // Subkey names: up to 254 characters are examined, a full path over 255
    // characters included; a 255-character name does not fit its room.
    {"Name177", true, {{std::string(177, 'a'), Text(kQuorvane)}}, 2, false},
    {"Name178", true, {{std::string(178, 'b'), Text(kQuorvane)}}, 2, false},
    {"Name254", true, {{std::string(254, 'c'), Text(kVantorix)}}, 1, false},
    {"Name255Skipped", true, {{std::string(255, 'd'), Text(kVantorix)}, {"0000", Text(kQuorvane)}}, 2, false},
};

class UsbRegistration : public testing::TestWithParam<RegistrationCase> {
protected:
    // A key already there would mix its own subkeys into the results. A fatal failure in SetUp
    // keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(UsbClassKey::Exists()) << "the prefix holds a USB class key of its own"; }
};

// Without the key the result is -1 and nothing is reported. With the key the result is 0 and a
// line always follows, just the bare prefix when the value is missing or empty.
struct VersionCase {
    const char* name;
    bool key;
    std::optional<RegistryValue> currentVersion;
    int result;
    std::optional<std::string> line;  // nullopt: nothing reported
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

// A repeating 0 to 9 pattern, so Digits(12) is "012345678901"; text cut short or shifted would
// differ from what is expected.
std::string Digits(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
    return text;
}

const char kPrefix[] = TESSARY_LINE_DRIVER_VERSION_PREFIX;

// Data with NULs inside is built with an explicit length, since a plain literal would end at the
// first one. The DWORD's bytes 37 00 00 00 read as text give "7".
const VersionCase kVersionCases[] = {
    {"NoKey", false, std::nullopt, -1, std::nullopt},
    {"NoValue", true, std::nullopt, 0, std::string(kPrefix)},
    {"Empty", true, Text(""), 0, std::string(kPrefix)},
    {"Plain", true, Text("7.5.0"), 0, std::string(kPrefix) + "7.5.0"},
    {"PercentSigns", true, Text("%s%n"), 0, std::string(kPrefix) + "%s%n"},
    // Never cut to fit 255 characters, however long.
    {"Text230", true, Text(Digits(230)), 0, std::string(kPrefix) + Digits(230)},
    {"Text231", true, Text(Digits(231)), 0, std::string(kPrefix) + Digits(231)},
    {"Text254", true, Text(Digits(254)), 0, std::string(kPrefix) + Digits(254)},
    {"Text255", true, Text(Digits(255)), 0, std::string(kPrefix) + Digits(255)},
    {"Text5000", true, Text(Digits(5000)), 0, std::string(kPrefix) + Digits(5000)},
    // Any type, up to the first NUL, never past the returned data.
    {"BinaryWithoutNul", true, RegistryValue{REG_BINARY, "1.2.3"}, 0, std::string(kPrefix) + "1.2.3"},
    {"LongBinaryWithoutNul", true, RegistryValue{REG_BINARY, Digits(300)}, 0, std::string(kPrefix) + Digits(300)},
    {"TextThenNul", true, RegistryValue{REG_BINARY, std::string("6.1\0junk", 8)}, 0, std::string(kPrefix) + "6.1"},
    {"MultiString", true, RegistryValue{REG_MULTI_SZ, std::string("7.5\0old\0\0", 9)}, 0,
     std::string(kPrefix) + "7.5"},
    {"Dword", true, RegistryValue{REG_DWORD, std::string("\x37\0\0\0", 4)}, 0, std::string(kPrefix) + "7"},
};

class SystemDriverVersion : public testing::TestWithParam<VersionCase> {
protected:
    void SetUp() override { ASSERT_FALSE(SystemDriverKey::Exists()) << "the prefix holds the system driver key"; }
};

}  // namespace

TEST_P(UsbRegistration, FoundBitsAndLine) {
    const RegistrationCase& c = GetParam();
    // Declared outside the `if` so that the key lasts through the call and the checks, while a
    // case without a class key creates none.
    std::optional<UsbClassKey> classKey;
    if (c.classKey) {
        classKey.emplace();
        for (const Instance& instance : c.instances) classKey->addInstance(instance.name, instance.driverDesc);
    }
    // Set up after the registry state and right before the call, so the lines checked are those of
    // the probe.
    ReportCapture capture;
    EXPECT_EQ(GetUSBDriverRegistration(), c.found);
    const std::vector<std::string> expected =
        c.notRegisteredLine ? std::vector<std::string>{kNotRegistered} : std::vector<std::string>{};
    EXPECT_EQ(capture.lines(), expected);
    // The probe on its own must not open a report section.
    EXPECT_EQ(capture.sections(), 0);
}

// The case name becomes part of the test name, so gtest needs it unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(ClassKeys, UsbRegistration, testing::ValuesIn(kRegistrationCases),
                         [](const testing::TestParamInfo<RegistrationCase>& info) { return info.param.name; });

TEST_P(SystemDriverVersion, ResultAndLine) {
    const VersionCase& c = GetParam();
    std::optional<SystemDriverKey> key;
    // A nullopt version is passed on too: it makes the key without the value, the "NoValue" case.
    if (c.key) key.emplace(c.currentVersion);
    ReportCapture capture;
    EXPECT_EQ(GetSystemDriverVersion(), c.result);
    const auto records = capture.records();
    // A nullopt line means no record of any kind, which differs from a line holding the prefix
    // alone.
    if (!c.line) {
        EXPECT_TRUE(records.empty());
        return;
    }
    // Fatal, because the checks below index the first record.
    ASSERT_EQ(records.size(), 1u);
    // Comparing the whole text also shows that "%s%n" passes through literally instead of being
    // taken as a format.
    EXPECT_EQ(records[0].text, *c.line);
    EXPECT_EQ(records[0].tag, TESSARY_MODULE_TAG);
}

INSTANTIATE_TEST_SUITE_P(Values, SystemDriverVersion, testing::ValuesIn(kVersionCases),
                         [](const testing::TestParamInfo<VersionCase>& info) { return info.param.name; });
