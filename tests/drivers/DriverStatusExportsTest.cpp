// The three driver status exports through Tessary.dll, on both kinds of
// machine: result bits, the exact sequence of report lines, the console
// line, and the thread's redirection after the call.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ArchExpectations.h"
#include "DriverMachine.h"
#include "ReportCapture.h"
#include "ScopedEnvironment.h"
#include "TessaryModule.h"
#include "tessary.h"

using namespace testing_support;
using testing_support::OnArch;
using testing_support::ReportCapture;
using testing_support::ScopedEnvironment;

namespace {

enum class Export { Parallel, Usb, Combined };
enum class Machine { ThirtyTwoBit, SixtyFourBit };
enum class Registration { NoClassKey, Unmatched, Quorvane };

const char* ExportName(Export which) {
    switch (which) {
        case Export::Parallel: return "GetParallelDriverStatus";
        case Export::Usb: return "GetUSBDriverStatus";
        case Export::Combined: return "GetDriverStatus";
    }
    return "";
}

const char* Identifier(Machine machine) { return machine == Machine::SixtyFourBit ? kIdentifier64 : kIdentifier32; }

struct DriverFile {
    View view;
    const char* name;
    ULONGLONG size;
};

// Every driver file in both views, a different size in each, so that the
// size line tells which view was read. 32-bit Windows has the 32-bit view
// alone: a 64-bit machine's identifier there reads the 32-bit sizes.
const std::vector<DriverFile> kAllFiles = {
    {View::ThirtyTwoBit, "quorvane.sys", 1101},   {View::SixtyFourBit, "quorvane.sys", 2101},
    {View::ThirtyTwoBit, "quorvane64.sys", 1202}, {View::SixtyFourBit, "quorvane64.sys", 2202},
    {View::ThirtyTwoBit, "qrvanusb.sys", 1303},   {View::SixtyFourBit, "qrvanusb.sys", 2303},
    {View::ThirtyTwoBit, "qvdusb64.sys", 1404},   {View::SixtyFourBit, "qvdusb64.sys", 2404},
};

// The view a 64-bit machine's module reads: the real folder, or on 32-bit
// Windows the one view.
const View kViewOf64 = OnArch(View::ThirtyTwoBit, View::SixtyFourBit);

// Placeholders in the expected lines for the system's text of a code.
const char kNotFound[] = "<system text 2>";
const char kPathNotFound[] = "<system text 3>";

const char kDeviceAbsent[] = TESSARY_LINE_DEVICE_NOT_OPENED;
const char kDeviceLoaded[] = TESSARY_LINE_DEVICE_OPENED;
const char kNotRegistered[] = TESSARY_LINE_NOT_REGISTERED;
const char kVersionLine[] = TESSARY_LINE_DRIVER_VERSION_PREFIX "7.5.0";

struct ExportCase {
    const char* name;
    Export which;
    Machine machine;
    std::vector<DriverFile> files;
    Registration registration;
    bool versionKey;
    bool device;
    int bits;
    std::vector<std::string> lines;  // after the section start
    bool thirtyTwoBitFolder = true;
};

void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

std::string Size(int bytes) { return "File Size is " + std::to_string(bytes) + " bytes\n"; }

const ExportCase kCases[] = {
    // The smallest result: no files, no keys, no device.
    {"Parallel32Bare", Export::Parallel, Machine::ThirtyTwoBit, {}, Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : Quorvane.sys is not present", kNotFound, kDeviceAbsent}},
    {"Parallel64Bare", Export::Parallel, Machine::SixtyFourBit, {}, Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : Quorvane64.sys is not present", kNotFound, kDeviceAbsent}},
    {"Usb32Bare", Export::Usb, Machine::ThirtyTwoBit, {}, Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : Qrvanusb.sys is not present", kNotFound, kDeviceAbsent}},
    {"Usb64Bare", Export::Usb, Machine::SixtyFourBit, {}, Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : qvdusb64.sys is not present", kNotFound, kDeviceAbsent}},
    {"Combined32Bare", Export::Combined, Machine::ThirtyTwoBit, {}, Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present", kNotFound,
      "DRIVER FILE : Quorvane.sys is not present", kNotFound, kDeviceAbsent}},
    {"Combined64Bare", Export::Combined, Machine::SixtyFourBit, {}, Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present", kNotFound,
      "DRIVER FILE : Quorvane.sys is not present", kNotFound, kDeviceAbsent}},
    // The system's text is that of the open's own error.
    {"Usb32NoDriverFolder", Export::Usb, Machine::ThirtyTwoBit, {}, Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : Qrvanusb.sys is not present", kPathNotFound, kDeviceAbsent}, false},

    // Everything installed: each export reads its own files from its view.
    {"Parallel32Full", Export::Parallel, Machine::ThirtyTwoBit, kAllFiles, Registration::Quorvane, true, true, 0x31,
     {"DRIVER FILE : QUORVANE.SYS Present", Size(1101), kVersionLine, kDeviceLoaded}},
    {"Parallel64Full", Export::Parallel, Machine::SixtyFourBit, kAllFiles, Registration::Quorvane, true, true, 0x31,
     {"DRIVER FILE : QUORVANE64.SYS Present", Size(OnArch(1202, 2202)), kVersionLine, kDeviceLoaded}},
    {"Usb32Full", Export::Usb, Machine::ThirtyTwoBit, kAllFiles, Registration::Quorvane, true, true, 0x31,
     {"DRIVER FILE :QRVANUSB.SYS Present", Size(1303), kVersionLine, kDeviceLoaded}},
    {"Usb64Full", Export::Usb, Machine::SixtyFourBit, kAllFiles, Registration::Quorvane, true, true, 0x31,
     {"DRIVER FILE : QVDUSB64.SYS Present", Size(OnArch(1404, 2404)), kVersionLine, kDeviceLoaded}},
    {"Combined32Full", Export::Combined, Machine::ThirtyTwoBit, kAllFiles, Registration::Quorvane, true, true, 0x33,
     {"DRIVER FILE : QRVANUSB.SYS Present", Size(1303), "DRIVER FILE : QVDUSB64.SYS Present", Size(1404),
      "DRIVER FILE : Quorvane.SYS Present", Size(1101), "DRIVER FILE : Quorvane64.SYS Present", Size(1202),
      kVersionLine, kDeviceLoaded}},
    {"Combined64Full", Export::Combined, Machine::SixtyFourBit, kAllFiles, Registration::Quorvane, true, true, 0x33,
     {"DRIVER FILE : QRVANUSB.SYS Present", Size(OnArch(1303, 2303)), "DRIVER FILE : QVDUSB64.SYS Present",
      Size(OnArch(1404, 2404)), "DRIVER FILE : Quorvane.SYS Present", Size(OnArch(1101, 2101)),
      "DRIVER FILE : Quorvane64.SYS Present", Size(OnArch(1202, 2202)),
      kVersionLine, kDeviceLoaded}},

    // The 32-bit USB file and the device: 0x21, and 0x31 with the version key.
    {"Usb32FileAndDevice", Export::Usb, Machine::ThirtyTwoBit, {{View::ThirtyTwoBit, "QRVANUSB.SYS", 77}},
     Registration::Unmatched, false, true, 0x21,
     {"DRIVER FILE :QRVANUSB.SYS Present", Size(77), kNotRegistered, kDeviceLoaded}},
    {"Usb32FileDeviceAndVersion", Export::Usb, Machine::ThirtyTwoBit, {{View::ThirtyTwoBit, "QRVANUSB.SYS", 77}},
     Registration::Unmatched, true, true, 0x31,
     {"DRIVER FILE :QRVANUSB.SYS Present", Size(77), kNotRegistered, kVersionLine, kDeviceLoaded}},

    // A single export looks only at the file of the machine's kind.
    {"Parallel64IgnoresThe32BitFile", Export::Parallel, Machine::SixtyFourBit,
     {{kViewOf64, "quorvane.sys", 10}}, Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : Quorvane64.sys is not present", kNotFound, kDeviceAbsent}},
    {"Parallel32IgnoresThe64BitFile", Export::Parallel, Machine::ThirtyTwoBit,
     {{View::ThirtyTwoBit, "quorvane64.sys", 10}}, Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : Quorvane.sys is not present", kNotFound, kDeviceAbsent}},
    // With redirection off, a file only in the redirected view is not seen;
    // on 32-bit Windows that view is the only one, and a 64-bit machine's
    // identifier finds the 64-bit file there.
    {"Usb64FileOnlyInThe32BitView", Export::Usb, Machine::SixtyFourBit, {{View::ThirtyTwoBit, "qvdusb64.sys", 10}},
     Registration::NoClassKey, false, false, OnArch(0x21, 0x20),
     OnArch<std::vector<std::string>>({"DRIVER FILE : QVDUSB64.SYS Present", Size(10), kDeviceAbsent},
                                      {"DRIVER FILES : qvdusb64.sys is not present", kNotFound, kDeviceAbsent})},
    {"Combined32FilesOnlyInThe64BitView", Export::Combined, Machine::ThirtyTwoBit,
     {{View::SixtyFourBit, "qrvanusb.sys", 10}, {View::SixtyFourBit, "quorvane.sys", 10}}, Registration::NoClassKey,
     false, false, 0x20,
     {"DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present", kNotFound,
      "DRIVER FILE : Quorvane.sys is not present", kNotFound, kDeviceAbsent}},

    // Only the 64-bit parallel file: nothing about it, and the 32-bit
    // file's own reason (not the success the later open left behind).
    {"Combined64OnlyParallel64", Export::Combined, Machine::SixtyFourBit, {{kViewOf64, "quorvane64.sys", 64}},
     Registration::NoClassKey, false, false, 0x20,
     {"DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present", kNotFound,
      "DRIVER FILE : Quorvane.sys is not present", kNotFound, kDeviceAbsent}},
    // One USB file of the two: its lines alone.
    {"Combined64OnlyUsb64", Export::Combined, Machine::SixtyFourBit, {{kViewOf64, "qvdusb64.sys", 640}},
     Registration::Unmatched, false, false, 0x21,
     {"DRIVER FILE : QVDUSB64.SYS Present", Size(640), "DRIVER FILE : Quorvane.sys is not present", kNotFound,
      kNotRegistered, kDeviceAbsent}},
    {"Combined32OnlyUsb32", Export::Combined, Machine::ThirtyTwoBit, {{View::ThirtyTwoBit, "qrvanusb.sys", 320}},
     Registration::NoClassKey, true, false, 0x31,
     {"DRIVER FILE : QRVANUSB.SYS Present", Size(320), "DRIVER FILE : Quorvane.sys is not present", kNotFound,
      kVersionLine, kDeviceAbsent}},
    {"Combined32OnlyParallel32", Export::Combined, Machine::ThirtyTwoBit, {{View::ThirtyTwoBit, "quorvane.sys", 32}},
     Registration::NoClassKey, false, true, 0x22,
     {"DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present", kNotFound,
      "DRIVER FILE : Quorvane.SYS Present", Size(32), kDeviceLoaded}},
};

std::vector<std::string> Expand(const std::vector<std::string>& lines) {
    std::vector<std::string> expanded;
    for (const std::string& line : lines) {
        if (line == kNotFound) {
            expanded.push_back(SystemText(ERROR_FILE_NOT_FOUND));
        } else if (line == kPathNotFound) {
            expanded.push_back(SystemText(ERROR_PATH_NOT_FOUND));
        } else {
            expanded.push_back(line);
        }
    }
    return expanded;
}

// The machine of one case, made before the call and removed after it.
class DriverMachine {
public:
    explicit DriverMachine(const ExportCase& c) : identifier_("PROCESSOR_IDENTIFIER", std::string(Identifier(c.machine))) {
        folders_ = std::make_unique<DriverFolders>(c.thirtyTwoBitFolder);
        for (const DriverFile& file : c.files)
            EXPECT_TRUE(folders_->write(file.view, file.name, file.size)) << "driver file " << file.name;
        if (c.registration != Registration::NoClassKey) {
            classKey_ = std::make_unique<UsbClassKey>();
            classKey_->addInstance("0000", Text("Standard USB Host Controller"));
            if (c.registration == Registration::Quorvane)
                classKey_->addInstance("0001", Text("Delvora Quorvane Hardware Key"));
        }
        if (c.versionKey) versionKey_ = std::make_unique<SystemDriverKey>(Text("7.5.0"));
        if (c.device) device_ = std::make_unique<ScopedParallelDevice>();
    }

    // False (with the reason in the test log) when the state could not be had.
    bool ready(const ExportCase& c) const {
        EXPECT_TRUE(folders_->ready()) << "driver folders";
        EXPECT_EQ(UsbClassKey::Exists(), c.registration != Registration::NoClassKey);
        EXPECT_EQ(SystemDriverKey::Exists(), c.versionKey);
        EXPECT_EQ(ScopedParallelDevice::Opens(), c.device);
        return !testing::Test::HasFailure();
    }

private:
    ScopedEnvironment identifier_;
    std::unique_ptr<DriverFolders> folders_;
    std::unique_ptr<UsbClassKey> classKey_;
    std::unique_ptr<SystemDriverKey> versionKey_;
    std::unique_ptr<ScopedParallelDevice> device_;
};

class DriverStatusExport : public testing::TestWithParam<ExportCase> {
protected:
    void SetUp() override { ASSERT_TRUE(ScopedParallelDevice::EnsureAbsent()); }
    testing_support::TessaryModule module_;
};

// Why a case cannot be made on this Windows, or empty.
std::string Unmakeable(const ExportCase& c) {
    if (!c.thirtyTwoBitFolder && !rig::HasWow64())
        return "32-bit Windows keeps its drivers in system32\\drivers, which is always there";
    const bool anyMade = std::any_of(c.files.begin(), c.files.end(),
                                     [](const DriverFile& file) { return rig::ViewExists(file.view); });
    if (!c.files.empty() && !anyMade) return "the case's files lie in the 64-bit view, which 32-bit Windows lacks";
    return {};
}

}  // namespace

TEST_P(DriverStatusExport, ResultBitsAndLines) {
    const ExportCase& c = GetParam();
    const std::string unmakeable = Unmakeable(c);
    if (!unmakeable.empty()) GTEST_SKIP() << unmakeable;
    auto status = module_.require<TessaryGetDriverStatusFn>(ExportName(c.which));
    ASSERT_NE(status, nullptr);
    DriverMachine machine(c);
    ASSERT_TRUE(machine.ready(c));
    ReportCapture capture;
    EXPECT_EQ(status(), c.bits);
    const auto records = capture.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().kind, VESTRIAL_RECORD_SECTION) << "ordinal 7 comes before any line";
    EXPECT_EQ(capture.sections(), 1);
    EXPECT_EQ(capture.lines(), Expand(c.lines));
    for (const auto& record : records) {
        if (record.kind != VESTRIAL_RECORD_LINE) continue;
        EXPECT_EQ(record.level, 2);
        EXPECT_EQ(record.tag, TESSARY_MODULE_TAG);
        EXPECT_EQ(record.version, TESSARY_MODULE_VERSION);
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, DriverStatusExport, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExportCase>& info) { return info.param.name; });

namespace {

struct SizeCase {
    const char* name;
    ULONGLONG bytes;
    const char* line;  // the low 32 bits as a signed number
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

const SizeCase kSizeCases[] = {
    {"Empty", 0, "File Size is 0 bytes\n"},
    {"Small", 12345, "File Size is 12345 bytes\n"},
    {"LargestPositive", 0x7FFFFFFFull, "File Size is 2147483647 bytes\n"},
    {"TwoGiB", 0x80000000ull, "File Size is -2147483648 bytes\n"},
    {"ThreeGiB", 0xC0000000ull, "File Size is -1073741824 bytes\n"},
    {"FourGiBAndFive", 0x100000005ull, "File Size is 5 bytes\n"},
};

class DriverFileSize : public testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override { ASSERT_TRUE(ScopedParallelDevice::EnsureAbsent()); }
    testing_support::TessaryModule module_;
    DriverFolders folders_;
    ScopedEnvironment identifier_{"PROCESSOR_IDENTIFIER", std::string(kIdentifier64)};
};

}  // namespace

// The real size of the file read (sparse files, so nothing large is written).
TEST_P(DriverFileSize, SizeLineFollowsThePresentLine) {
    // Where the module looks for a 64-bit machine's files.
    ASSERT_TRUE(folders_.write(OnArch(View::ThirtyTwoBit, View::SixtyFourBit), "QUORVANE64.SYS", GetParam().bytes));
    auto status = module_.require<TessaryGetDriverStatusFn>("GetParallelDriverStatus");
    ASSERT_NE(status, nullptr);
    ReportCapture capture;
    EXPECT_EQ(status(), 0x21);
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DRIVER FILE : QUORVANE64.SYS Present");
    EXPECT_EQ(lines[1], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DriverFileSize, testing::ValuesIn(kSizeCases),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });
