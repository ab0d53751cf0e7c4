// Failures Wine does not produce, and the proof that nothing is left open,
// reached by patching Tessary.dll's import address table.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DriverMachine.h"
#include "ImportLedger.h"
#include "HookTable.h"
#include "ImportPatch.h"
#include "ReportCapture.h"
#include "ScopedEnvironment.h"
#include "TessaryModule.h"
#include "tessary.h"

using namespace testing_support;
using rig::ImportLedger;
using rig::Hook;
using rig::HookTable;
using rig::ImportPatch;
using rig::Resource;
using testing_support::ReportCapture;
using testing_support::ScopedEnvironment;

namespace {

using FopenFn = FILE*(__cdecl*)(const char*, const char*);
using CreateFileFn = decltype(&CreateFileA);
using RegOpenKeyFn = decltype(&RegOpenKeyExA);
using GetProcAddressFn = decltype(&GetProcAddress);
using WindowsDirectoryFn = decltype(&GetSystemWindowsDirectoryA);
using QueryInfoKeyFn = decltype(&RegQueryInfoKeyA);

const char* const kExports[] = {"GetParallelDriverStatus", "GetUSBDriverStatus", "GetDriverStatus"};

// What the driver inquiries open and close.
const std::initializer_list<Resource> kDriverResources = {Resource::Stream, Resource::FileHandle,
                                                          Resource::RegistryKey, Resource::Library,
                                                          Resource::SystemText};

// ---- Machine states ------------------------------------------------------

enum class State { Bare, Full, OnlyParallel64 };

// `name` is a string because LedgerCases puts it together at run time; `exportName` points at a
// literal from kExports.
struct LedgerCase {
    std::string name;
    const char* exportName;
    bool sixtyFourBit;
    State state;
};

void PrintTo(const LedgerCase& c, std::ostream* out) { *out << c.name; }

// Three exports, two machine widths and three states give 18 cases. The name drops the leading
// "Get": GetUSBDriverStatus on a 64-bit machine with nothing installed becomes
// "USBDriverStatus64Bare". googletest needs these names to be unique and without spaces.
std::vector<LedgerCase> LedgerCases() {
    std::vector<LedgerCase> cases;
    const std::pair<State, const char*> states[] = {
        {State::Bare, "Bare"}, {State::Full, "Full"}, {State::OnlyParallel64, "OnlyParallel64"}};
    for (const char* exportName : kExports)
        for (bool sixtyFourBit : {false, true})
            for (const auto& [state, stateName] : states)
                cases.push_back({std::string(exportName + 3) + (sixtyFourBit ? "64" : "32") + stateName, exportName,
                                 sixtyFourBit, state});
    return cases;
}

// The state's files in both views, and for Full the keys and the device.
class MachineState {
public:
    // Everything made here is owned by the members and goes when the object does, so a case leaves
    // the next one a bare machine. The files go into both views, so that a probe finds them
    // whether or not it has redirection off.
    MachineState(State state, bool sixtyFourBit)
        : identifier_("PROCESSOR_IDENTIFIER", std::string(sixtyFourBit ? kIdentifier64 : kIdentifier32)) {
        for (View view : {View::ThirtyTwoBit, View::SixtyFourBit}) {
            if (state == State::OnlyParallel64) EXPECT_TRUE(folders_.write(view, "QUORVANE64.SYS", 64));
            if (state != State::Full) continue;
            for (const char* name : {"QUORVANE.SYS", "QUORVANE64.SYS", "QRVANUSB.SYS", "QVDUSB64.SYS"})
                EXPECT_TRUE(folders_.write(view, name, 100)) << name;
        }
        // In the other states the optional members stay empty, and there is no key or device to
        // remove afterwards.
        if (state != State::Full) return;
        classKey_.emplace();
        // The hub comes before the hardware key, so there is an instance that does not match as
        // well as one that does.
        classKey_->addInstance("0000", Text("USB Root Hub"));
        classKey_->addInstance("0001", Text("Delvora Quorvane Hardware Key"));
        versionKey_.emplace(Text("7.5.0"));
        device_.emplace();
    }

private:
    ScopedEnvironment identifier_;
    DriverFolders folders_;
    std::optional<UsbClassKey> classKey_;
    std::optional<SystemDriverKey> versionKey_;
    std::optional<ScopedParallelDevice> device_;
};

// Base of the tests here. They make the device and the USB class key themselves where they want
// them, so either one already being there would spoil the results and fails the setup.
class DriverPatchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScopedParallelDevice::EnsureAbsent());
        ASSERT_FALSE(UsbClassKey::Exists());
    }
    TessaryGetDriverStatusFn status(const char* name) const {
        return module_.require<TessaryGetDriverStatusFn>(name);
    }
    testing_support::TessaryModule module_;
};

// DriverPatchTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class EveryOpenClosed : public DriverPatchTest, public testing::WithParamInterface<LedgerCase> {};

}  // namespace

TEST_P(EveryOpenClosed, OnEveryPath) {
    const LedgerCase& c = GetParam();
    auto driverStatus = status(c.exportName);
    ASSERT_NE(driverStatus, nullptr);
    // The machine is set up before the ledger starts, and the ledger is destroyed before the
    // machine is taken down, so neither step falls within the ledger's time.
    MachineState machine(c.state, c.sixtyFourBit);
    ReportCapture capture;
    ImportLedger ledger(module_.handle(), kDriverResources);
    ASSERT_TRUE(ledger.applied()) << "the module imports what its inquiries open and close";
    driverStatus();
    // The two checks cover opposite mistakes: something opened and not closed, and something
    // closed that was not opened.
    EXPECT_EQ(ledger.leftOpen(), "") << "left open";
    for (Resource kind : kDriverResources)
        EXPECT_EQ(ledger.strayReleases(kind), 0u) << ResourceName(kind) << " closed without an open";
    // The ledger saw what this path opens.
    EXPECT_EQ(ledger.taken(Resource::Library), c.sixtyFourBit ? 1u : 0u);
    // Lower bounds, because the three exports share these checks and GetDriverStatus probes more
    // files than the other two.
    if (c.state == State::Full) {
        EXPECT_GE(ledger.taken(Resource::Stream), 1u);
        EXPECT_GE(ledger.taken(Resource::RegistryKey), 3u) << "class key, an instance, the system driver key";
        EXPECT_GE(ledger.taken(Resource::FileHandle), 2u) << "the size open and the device";
    }
    // With nothing installed the path that takes a system text is reached, so its release is
    // covered by the ledger too.
    if (c.state == State::Bare) {
        EXPECT_GE(ledger.taken(Resource::SystemText), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(States, EveryOpenClosed, testing::ValuesIn(LedgerCases()),
                         [](const testing::TestParamInfo<LedgerCase>& info) { return info.param.name; });

// ---- The Wow64 entries ---------------------------------------------------

namespace {

// The hooks are plain functions with no context argument, so they keep their state in globals.
// HookTable stores the replaced function here, and FakeGetProcAddress passes on to it.
GetProcAddressFn gGetProcAddress = nullptr;
std::vector<std::string> gAskedEntries;
bool gWow64Missing = false;

// What the module's switch-off stored and the revert got back, and whether
// redirection was off when each file or key was opened.
PVOID gRealSaved = nullptr;
// Follows the module's own switch-off and revert calls; the thread is not asked.
bool gRedirectionOff = false;
int gDisables = 0;
std::vector<PVOID> gRevertValues;
std::vector<std::pair<std::string, bool>> gOpens;  // what, redirection off then
// A recognisable value that is not used as an address. It shows whether the revert was given the
// stored value itself or, say, a pointer to the variable holding it.
PVOID const kCookie = reinterpret_cast<PVOID>(0x5EED);

// The real switch is still made, so the probes see the view they would see without the hook. The
// value Windows stored is kept in gRealSaved, and the module gets the cookie instead.
BOOL WINAPI RecordingDisable(PVOID* saved) {
    ++gDisables;
    const BOOL done = ::Wow64DisableWow64FsRedirection(&gRealSaved);
    *saved = kCookie;  // the revert must get this value back, not its place
    gRedirectionOff = true;
    return done;
}
BOOL WINAPI RecordingRevert(PVOID saved) {
    gRevertValues.push_back(saved);
    gRedirectionOff = false;
    // The cookie means nothing to Windows, so it is exchanged for the real value. Anything else is
    // passed on as given, and the test finds it in gRevertValues.
    return ::Wow64RevertWow64FsRedirection(saved == kCookie ? gRealSaved : saved);
}

// Stands in for GetProcAddress in the module's import table. The two redirection entries lead to
// the recording functions; other lookups go to the real one.
FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name) {
    // GetProcAddress also takes an ordinal in place of a name, with the high bits zero: 17 shifted
    // right by 16 gives 0. Comparing such a value as a string would read from a bad address.
    const bool byName = (reinterpret_cast<ULONG_PTR>(name) >> 16) != 0;
    if (byName && std::strncmp(name, "Wow64", 5) == 0) {
        gAskedEntries.push_back(name);
        // What GetProcAddress returns when kernel32 has no such entry. The name has been noted by
        // then, so the test can tell which entries were asked for.
        if (gWow64Missing) return nullptr;
        if (std::strcmp(name, "Wow64DisableWow64FsRedirection") == 0)
            return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordingDisable));
        if (std::strcmp(name, "Wow64RevertWow64FsRedirection") == 0)
            return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordingRevert));
    }
    return gGetProcAddress(module, name);
}

FopenFn gFopen = nullptr;
CreateFileFn gCreateFile = nullptr;
RegOpenKeyFn gRegOpenKey = nullptr;

// Like the two recorders below, notes the open before passing it on, so failed attempts are
// recorded too. The first word, "file", "handle" or "key", tells the calls apart when the list is
// checked.
FILE* __cdecl RecordingFopen(const char* path, const char* mode) {
    gOpens.emplace_back(std::string("file ") + path, gRedirectionOff);
    return gFopen(path, mode);
}
HANDLE WINAPI RecordingCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE model) {
    gOpens.emplace_back(std::string("handle ") + path, gRedirectionOff);
    return gCreateFile(path, access, share, security, disposition, flags, model);
}
LSTATUS WINAPI RecordingRegOpenKeyExA(HKEY parent, LPCSTR path, DWORD options, REGSAM access, PHKEY key) {
    gOpens.emplace_back(std::string("key ") + path, gRedirectionOff);
    return gRegOpenKey(parent, path, options, access, key);
}

class Wow64Entries : public DriverPatchTest {
protected:
    void SetUp() override {
        DriverPatchTest::SetUp();
        // The globals outlive a test, so whatever an earlier one recorded is cleared before the
        // hook goes in.
        gAskedEntries.clear();
        gRevertValues.clear();
        gOpens.clear();
        gDisables = 0;
        gRedirectionOff = false;
        patch_ = std::make_unique<HookTable>(
            module_.handle(),
            std::initializer_list<Hook>{{"kernel32.dll", "GetProcAddress", &FakeGetProcAddress, &gGetProcAddress}});
        ASSERT_TRUE(patch_->applied());
    }
    void TearDown() override {
        patch_.reset();
        // SetUp does not clear this flag, so it has to be put back here or later tests would find
        // the entries missing too.
        gWow64Missing = false;
    }
    std::unique_ptr<HookTable> patch_;
    DriverFolders folders_;
    ScopedEnvironment identifier_{"PROCESSOR_IDENTIFIER", std::string(kIdentifier64)};
};

}  // namespace

// Without the entries nothing is switched: the probes read the redirected
// (32-bit) view, and no revert is looked for.
TEST_F(Wow64Entries, MissingEntriesLeaveTheRedirectedView) {
    gWow64Missing = true;
    // The same names with a different size in each view: the size line in the report then tells
    // which view was read.
    for (const char* name : {"quorvane.sys", "quorvane64.sys", "qrvanusb.sys", "qvdusb64.sys"}) {
        ASSERT_TRUE(folders_.write(View::ThirtyTwoBit, name, 32)) << name;
        ASSERT_TRUE(folders_.write(View::SixtyFourBit, name, 64)) << name;
    }
    const std::vector<std::string> sizes32 = {"File Size is 32 bytes\n"};
    for (const char* exportName : kExports) {
        SCOPED_TRACE(exportName);
        // Cleared for each export, because the list is compared as a whole at the end of the pass.
        gAskedEntries.clear();
        ReportCapture capture;
        const int bits = status(exportName)();
        EXPECT_EQ(bits & DriverFileFound, DriverFileFound);
        int sizeLines = 0;
        for (const std::string& line : capture.lines()) {
            // rfind with position 0 matches at the start of the line only, so this is a prefix
            // test.
            if (line.rfind("File Size is ", 0) != 0) continue;
            ++sizeLines;
            EXPECT_EQ(line, "File Size is 32 bytes\n") << "read from the redirected view";
        }
        // GetDriverStatus reports on all four files, while the single exports stop at one size
        // line.
        EXPECT_EQ(sizeLines, std::string(exportName) == "GetDriverStatus" ? 4 : 1);
        // One lookup and no more: a second entry in the list would mean that the revert was looked
        // for although nothing had been switched.
        EXPECT_EQ(gAskedEntries, std::vector<std::string>{"Wow64DisableWow64FsRedirection"});
    }
}

// The revert gets the value the switch-off stored, once; the single exports
// keep redirection off around their file probe only, GetDriverStatus until
// after the device probe.
TEST_F(Wow64Entries, RevertGetsTheSavedValueAndOffLastsAsLong) {
    gFopen = nullptr;
    for (const char* exportName : kExports) {
        SCOPED_TRACE(exportName);
        const bool combined = std::string(exportName) == "GetDriverStatus";
        // Each export is judged by its own calls, so the records of the last pass must go first.
        gRevertValues.clear();
        gOpens.clear();
        gDisables = 0;
        // Made anew in each pass and undone at its end. The GetProcAddress hook from SetUp stays
        // in place beneath it, and that is what makes gRedirectionOff change during the call.
        const HookTable hooks(module_.handle(),
                              {{"msvcrt.dll", "fopen", &RecordingFopen, &gFopen},
                               {"kernel32.dll", "CreateFileA", &RecordingCreateFileA, &gCreateFile},
                               {"advapi32.dll", "RegOpenKeyExA", &RecordingRegOpenKeyExA, &gRegOpenKey}});
        ASSERT_TRUE(hooks.applied()) << "not patched: " << hooks.missing();
        ReportCapture capture;
        status(exportName)();
        EXPECT_EQ(gDisables, 1);
        // Compares the whole list, so a second revert fails just as a wrong value does.
        EXPECT_EQ(gRevertValues, std::vector<PVOID>{kCookie});
        EXPECT_FALSE(gRedirectionOff);
        int files = 0;
        for (const auto& [what, off] : gOpens) {
            const bool driverFile = what.rfind("file ", 0) == 0;
            files += driverFile ? 1 : 0;
            // For the single exports this expects redirection off for "file" entries and on for
            // keys and handles; for GetDriverStatus it expects it off for everything.
            EXPECT_EQ(off, driverFile || combined) << what;
        }
        EXPECT_EQ(files, combined ? 4 : 1);
        // Makes sure the loop above had keys and the device to look at: at least 4 entries for a
        // single export, 7 for GetDriverStatus.
        EXPECT_GE(gOpens.size(), static_cast<std::size_t>(files + 3)) << "two registry keys and the device";
    }
}

// ---- Registry, size and path failures ------------------------------------

namespace {

// Fails without writing to its output arguments, so the caller has no count to work with.
LSTATUS WINAPI FailingQueryInfoKey(HKEY, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
                                   LPDWORD, LPDWORD, PFILETIME) {
    return ERROR_ACCESS_DENIED;
}

const char kNotRegistered[] = TESSARY_LINE_NOT_REGISTERED;

// Compares whole lines, line end included; a line that merely contains the text does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& each : lines)
        if (each == line) return true;
    return false;
}

}  // namespace

// A subkey count that cannot be had ends the probe: no line, the class key closed.
TEST_F(DriverPatchTest, SubkeyCountFailureEndsTheRegistrationProbe) {
    ScopedEnvironment identifier("PROCESSOR_IDENTIFIER", std::string(kIdentifier32));
    DriverFolders folders;
    UsbClassKey classKey;
    classKey.addInstance("0000", Text("USB Root Hub"));
    auto usbStatus = status("GetUSBDriverStatus");
    {
        // A run without the failure first shows that this machine does produce the line. Its
        // absence below is then due to the failing call and not to the setup. The block ends this
        // capture before the next begins.
        ReportCapture control;
        usbStatus();
        ASSERT_TRUE(Contains(control.lines(), kNotRegistered)) << "the instance alone gives the line";
    }
    ReportCapture capture;
    ImportLedger ledger(module_.handle(), kDriverResources);
    ImportPatch failing(module_.handle(), "advapi32.dll", "RegQueryInfoKeyA",
                        reinterpret_cast<const void*>(&FailingQueryInfoKey));
    ASSERT_TRUE(failing.applied());
    EXPECT_EQ(usbStatus(), 0x20);
    EXPECT_FALSE(Contains(capture.lines(), kNotRegistered));
    // At least one key was opened, so the empty list in the next check means closed and not merely
    // never opened.
    EXPECT_GE(ledger.taken(Resource::RegistryKey), 1u);
    EXPECT_EQ(ledger.leftOpen(), "") << "the class key is closed";
}

namespace {

using QueryValueFn = LSTATUS(WINAPI*)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
QueryValueFn gRealQueryValue = nullptr;
DWORD gGrownSize = 0;

// A value that grew by the time it is read: any read with less room than
// its new size gets ERROR_MORE_DATA and that size, as the registry answers.
LSTATUS WINAPI GrowingQueryValue(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data != nullptr && size != nullptr && *size < gGrownSize) {
        *size = gGrownSize;
        return ERROR_MORE_DATA;
    }
    return gRealQueryValue(key, name, reserved, type, data, size);
}

}  // namespace

// The system driver's version grows between the question of its size and
// the read: it is read again in the room the registry asks for, whole.
TEST_F(DriverPatchTest, AVersionThatGrowsIsReadInTheRoomTheRegistryAsksFor) {
    ScopedEnvironment identifier("PROCESSOR_IDENTIFIER", std::string(kIdentifier32));
    const SystemDriverKey versionKey(Text("7.5.0"));
    gGrownSize = 300;
    const HookTable patch(module_.handle(),
                          {{"advapi32.dll", "RegQueryValueExA", &GrowingQueryValue, &gRealQueryValue}});
    ASSERT_TRUE(patch.applied());
    ReportCapture capture;
    status("GetDriverStatus")();
    EXPECT_TRUE(Contains(capture.lines(), TESSARY_LINE_DRIVER_VERSION_PREFIX "7.5.0")) << testing::PrintToString(capture.lines());
}

namespace {

CreateFileFn gRealCreateFile = nullptr;

// The size open of a driver file fails; the device opens as usual.
HANDLE WINAPI FailingDriverFileOpen(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE model) {
    // The length test keeps `path + length - 4` inside the string and lets a bare ".SYS" through.
    // The comparison ignores letter case, so the exports' different spellings are both caught.
    const std::size_t length = std::strlen(path);
    if (length > 4 && _stricmp(path + length - 4, ".SYS") == 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return gRealCreateFile(path, access, share, security, disposition, flags, model);
}

}  // namespace

TEST_F(DriverPatchTest, UnreadableSizeIsMinusOneAfterThePresentLine) {
    ScopedEnvironment identifier("PROCESSOR_IDENTIFIER", std::string(kIdentifier32));
    DriverFolders folders;
    ASSERT_TRUE(folders.write(View::ThirtyTwoBit, "QRVANUSB.SYS", 500));
    // The module finds a file through fopen but reads its size through CreateFileA. Failing the
    // second leaves the file present with a size that cannot be had.
    const HookTable patch(module_.handle(),
                          {{"kernel32.dll", "CreateFileA", &FailingDriverFileOpen, &gRealCreateFile}});
    ASSERT_TRUE(patch.applied());
    {
        ReportCapture capture;
        EXPECT_EQ(status("GetUSBDriverStatus")(), 0x21);
        const auto lines = capture.lines();
        ASSERT_GE(lines.size(), 2u);
        // The two exports word this line differently: GetUSBDriverStatus has no space after the
        // colon, GetDriverStatus has one.
        EXPECT_EQ(lines[0], "DRIVER FILE :QRVANUSB.SYS Present");
        EXPECT_EQ(lines[1], "File Size is -1 bytes\n");
    }
    ReportCapture capture;
    EXPECT_EQ(status("GetDriverStatus")(), 0x21);
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DRIVER FILE : QRVANUSB.SYS Present");
    EXPECT_EQ(lines[1], "File Size is -1 bytes\n");
}

namespace {

// Shared by the two hooks below and the test, which sets the directory and clears the paths before
// it calls the export.
std::string gWindowsDirectory;
std::vector<std::string> gOpenedPaths;
FopenFn gPathFopen = nullptr;

// GetSystemWindowsDirectoryA's contract, for a directory of any length:
// the length when it fits, else the room it needs.
UINT WINAPI LongWindowsDirectory(LPSTR buffer, UINT room) {
    const UINT length = static_cast<UINT>(gWindowsDirectory.size());
    // The terminator needs a place as well: with room for 260, a directory of 259 characters fits,
    // while one of 260 is refused and 261 returned.
    if (room <= length) return length + 1;
    // The extra byte is the terminator, which the returned length leaves out.
    std::memcpy(buffer, gWindowsDirectory.c_str(), length + 1);
    return length;
}

// Notes the path exactly as the module built it, before the real fopen can reject it for its
// length.
FILE* __cdecl PathRecordingFopen(const char* path, const char* mode) {
    gOpenedPaths.push_back(path);
    return gPathFopen(path, mode);
}

struct DirectoryCase {
    const char* name;
    std::size_t length;
};

void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.name; }

// The part after the directory is 30 characters for the shorter file names and 32 for
// QUORVANE64.SYS. So 200 gives at most 232, within the limit, while 240 gives 270 and more.
const DirectoryCase kDirectoryCases[] = {
    {"Directory200", 200},  // the path fits 259 characters
    {"Directory240", 240},  // the path does not, the directory does
    {"Directory259", 259},  // the directory fills its room exactly
    {"Directory260", 260},  // one beyond its room
    {"Directory600", 600},
};

class LongWindowsDirectoryTest : public DriverPatchTest, public testing::WithParamInterface<DirectoryCase> {};

}  // namespace

// Paths are built whole: never cut (another file) and never overrun.
TEST_P(LongWindowsDirectoryTest, PathIsTheWholeDirectoryAndSuffix) {
    // Whole folder names are added until the length is reached, and the rest is cut off. For 200
    // that is 3 + 18 * 11 = 201, cut by one. None of the lengths used ends in a backslash, so the
    // suffix adds the one separator.
    gWindowsDirectory = "C:\\";
    while (gWindowsDirectory.size() < GetParam().length) gWindowsDirectory += "longfolder\\";
    gWindowsDirectory.resize(GetParam().length, 'w');
    ScopedEnvironment identifier("PROCESSOR_IDENTIFIER", std::string(kIdentifier32));
    // The directory hook has no place for the original function, since it does not pass the call
    // on.
    const HookTable hooks(module_.handle(),
                          {{"kernel32.dll", "GetSystemWindowsDirectoryA", &LongWindowsDirectory},
                           {"msvcrt.dll", "fopen", &PathRecordingFopen, &gPathFopen}});
    // Asks about this one hook. If the fopen hook were not in place, the list of opened paths
    // would stay empty and the comparison below would fail.
    ASSERT_TRUE(hooks.applied("GetSystemWindowsDirectoryA"));
    gOpenedPaths.clear();
    ReportCapture capture;
    EXPECT_EQ(status("GetDriverStatus")(), 0x20);
    const std::string drivers = gWindowsDirectory + "\\system32\\drivers\\";
    // Full paths in the order they are opened, the USB pair before the parallel pair. A path cut
    // at some buffer's end would differ here, even if the export still reported the file as
    // missing.
    EXPECT_EQ(gOpenedPaths, (std::vector<std::string>{drivers + "QRVANUSB.SYS", drivers + "QVDUSB64.SYS",
                                                      drivers + "QUORVANE.SYS", drivers + "QUORVANE64.SYS"}));
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present");
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongWindowsDirectoryTest, testing::ValuesIn(kDirectoryCases),
                         [](const testing::TestParamInfo<DirectoryCase>& info) { return info.param.name; });
