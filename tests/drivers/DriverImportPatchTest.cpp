// Failures Wine does not produce, and the proof that nothing is left open,
// reached by patching Tessary.dll's import address table.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DriverMachine.h"
#include "ImportPatch.h"
#include "ReportCapture.h"
#include "ScopedEnvironment.h"
#include "TessaryModule.h"

using namespace driver_testing;
using testing_support::ImportPatch;
using testing_support::ReportCapture;
using testing_support::ScopedEnvironment;

namespace {

using FopenFn = FILE*(__cdecl*)(const char*, const char*);
using FcloseFn = int(__cdecl*)(FILE*);
using CreateFileFn = decltype(&CreateFileA);
using CloseHandleFn = decltype(&CloseHandle);
using RegOpenKeyFn = decltype(&RegOpenKeyExA);
using RegCloseKeyFn = decltype(&RegCloseKey);
using LoadLibraryFn = decltype(&LoadLibraryA);
using FreeLibraryFn = decltype(&FreeLibrary);
using FormatMessageFn = decltype(&FormatMessageA);
using LocalFreeFn = decltype(&LocalFree);
using GetProcAddressFn = decltype(&GetProcAddress);
using WindowsDirectoryFn = decltype(&GetSystemWindowsDirectoryA);
using QueryInfoKeyFn = decltype(&RegQueryInfoKeyA);

const char* const kExports[] = {"GetParallelDriverStatus", "GetUSBDriverStatus", "GetDriverStatus"};

// ---- Ledger of everything opened and closed ------------------------------

enum Resource { Stream, FileHandle, RegKey, Library, SystemText_, kResources };
const char* const kResourceNames[] = {"stream", "file handle", "registry key", "library", "system text"};

struct Ledger {
    std::map<std::pair<int, const void*>, int> open;  // what is open now, with its count
    int opens[kResources] = {};
    int strayCloses[kResources] = {};

    void opened(Resource kind, const void* what) {
        ++open[{kind, what}];
        ++opens[kind];
    }
    void closed(Resource kind, const void* what) {
        auto it = open.find({kind, what});
        if (it == open.end()) {
            ++strayCloses[kind];
            return;
        }
        if (--it->second == 0) open.erase(it);
    }
};

Ledger* gLedger = nullptr;
struct Originals {
    FopenFn fopen;
    FcloseFn fclose;
    CreateFileFn createFile;
    CloseHandleFn closeHandle;
    RegOpenKeyFn regOpenKey;
    RegCloseKeyFn regCloseKey;
    LoadLibraryFn loadLibrary;
    FreeLibraryFn freeLibrary;
    FormatMessageFn formatMessage;
    LocalFreeFn localFree;
} gOriginal;

FILE* __cdecl CountingFopen(const char* path, const char* mode) {
    FILE* stream = gOriginal.fopen(path, mode);
    if (stream != nullptr) gLedger->opened(Stream, stream);
    return stream;
}
int __cdecl CountingFclose(FILE* stream) {
    gLedger->closed(Stream, stream);
    return gOriginal.fclose(stream);
}
HANDLE WINAPI CountingCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE model) {
    HANDLE file = gOriginal.createFile(path, access, share, security, disposition, flags, model);
    if (file != INVALID_HANDLE_VALUE) gLedger->opened(FileHandle, file);
    return file;
}
BOOL WINAPI CountingCloseHandle(HANDLE handle) {
    gLedger->closed(FileHandle, handle);
    return gOriginal.closeHandle(handle);
}
LSTATUS WINAPI CountingRegOpenKeyExA(HKEY parent, LPCSTR path, DWORD options, REGSAM access, PHKEY key) {
    const LSTATUS status = gOriginal.regOpenKey(parent, path, options, access, key);
    if (status == ERROR_SUCCESS) gLedger->opened(RegKey, *key);
    return status;
}
LSTATUS WINAPI CountingRegCloseKey(HKEY key) {
    gLedger->closed(RegKey, key);
    return gOriginal.regCloseKey(key);
}
HMODULE WINAPI CountingLoadLibraryA(LPCSTR name) {
    HMODULE library = gOriginal.loadLibrary(name);
    if (library != nullptr) gLedger->opened(Library, library);
    return library;
}
BOOL WINAPI CountingFreeLibrary(HMODULE library) {
    gLedger->closed(Library, library);
    return gOriginal.freeLibrary(library);
}
DWORD WINAPI CountingFormatMessageA(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPSTR buffer, DWORD size,
                                    va_list* arguments) {
    const DWORD length = gOriginal.formatMessage(flags, source, id, language, buffer, size, arguments);
    if (length != 0 && (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER))
        gLedger->opened(SystemText_, *reinterpret_cast<char**>(buffer));
    return length;
}
HLOCAL WINAPI CountingLocalFree(HLOCAL memory) {
    gLedger->closed(SystemText_, memory);
    return gOriginal.localFree(memory);
}

// Every open and close of the module counted for the lifetime of the object.
class CountingPatches {
public:
    explicit CountingPatches(HMODULE module) {
        gLedger = &ledger;
        add<FopenFn>(module, "msvcrt.dll", "fopen", &CountingFopen, gOriginal.fopen);
        add<FcloseFn>(module, "msvcrt.dll", "fclose", &CountingFclose, gOriginal.fclose);
        add<CreateFileFn>(module, "kernel32.dll", "CreateFileA", &CountingCreateFileA, gOriginal.createFile);
        add<CloseHandleFn>(module, "kernel32.dll", "CloseHandle", &CountingCloseHandle, gOriginal.closeHandle);
        add<RegOpenKeyFn>(module, "advapi32.dll", "RegOpenKeyExA", &CountingRegOpenKeyExA, gOriginal.regOpenKey);
        add<RegCloseKeyFn>(module, "advapi32.dll", "RegCloseKey", &CountingRegCloseKey, gOriginal.regCloseKey);
        add<LoadLibraryFn>(module, "kernel32.dll", "LoadLibraryA", &CountingLoadLibraryA, gOriginal.loadLibrary);
        add<FreeLibraryFn>(module, "kernel32.dll", "FreeLibrary", &CountingFreeLibrary, gOriginal.freeLibrary);
        add<FormatMessageFn>(module, "kernel32.dll", "FormatMessageA", &CountingFormatMessageA,
                             gOriginal.formatMessage);
        add<LocalFreeFn>(module, "kernel32.dll", "LocalFree", &CountingLocalFree, gOriginal.localFree);
    }
    ~CountingPatches() {
        patches_.clear();
        gLedger = nullptr;
    }
    bool applied() const { return applied_; }
    Ledger ledger;

private:
    template <class F>
    void add(HMODULE module, const char* dll, const char* name, F fake, F& original) {
        patches_.push_back(std::make_unique<ImportPatch>(module, dll, name, reinterpret_cast<const void*>(fake)));
        original = patches_.back()->original<F>();
        if (!patches_.back()->applied()) {
            ADD_FAILURE() << name << " is not imported by the module";
            applied_ = false;
        }
    }
    std::vector<std::unique_ptr<ImportPatch>> patches_;
    bool applied_ = true;
};

// ---- Machine states ------------------------------------------------------

enum class State { Bare, Full, OnlyParallel64 };

struct LedgerCase {
    std::string name;
    const char* exportName;
    bool sixtyFourBit;
    State state;
};

void PrintTo(const LedgerCase& c, std::ostream* out) { *out << c.name; }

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
    MachineState(State state, bool sixtyFourBit)
        : identifier_("PROCESSOR_IDENTIFIER", std::string(sixtyFourBit ? kIdentifier64 : kIdentifier32)) {
        for (View view : {View::ThirtyTwoBit, View::SixtyFourBit}) {
            if (state == State::OnlyParallel64) folders_.write(view, "QUORVANE64.SYS", 64);
            if (state != State::Full) continue;
            for (const char* name : {"QUORVANE.SYS", "QUORVANE64.SYS", "QRVANUSB.SYS", "QVDUSB64.SYS"})
                folders_.write(view, name, 100);
        }
        if (state != State::Full) return;
        classKey_.emplace();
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

class DriverPatchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScopedParallelDevice::EnsureAbsent());
        ASSERT_FALSE(UsbClassKey::Exists());
    }
    testing_support::DriverStatusFn status(const char* name) const {
        return module_.get<testing_support::DriverStatusFn>(name);
    }
    testing_support::TessaryModule module_;
};

class EveryOpenClosed : public DriverPatchTest, public testing::WithParamInterface<LedgerCase> {};

}  // namespace

TEST_P(EveryOpenClosed, OnEveryPath) {
    const LedgerCase& c = GetParam();
    auto driverStatus = status(c.exportName);
    ASSERT_NE(driverStatus, nullptr);
    MachineState machine(c.state, c.sixtyFourBit);
    ReportCapture capture;
    CountingPatches patches(module_.handle());
    ASSERT_TRUE(patches.applied());
    driverStatus();
    const Ledger& ledger = patches.ledger;
    for (const auto& [what, count] : ledger.open)
        ADD_FAILURE() << kResourceNames[what.first] << " left open (" << count << ")";
    for (int kind = 0; kind < kResources; ++kind)
        EXPECT_EQ(ledger.strayCloses[kind], 0) << kResourceNames[kind] << " closed without an open";
    // The ledger saw what this path opens.
    EXPECT_EQ(ledger.opens[Library], c.sixtyFourBit ? 1 : 0);
    if (c.state == State::Full) {
        EXPECT_GE(ledger.opens[Stream], 1);
        EXPECT_GE(ledger.opens[RegKey], 3) << "class key, an instance, the system driver key";
        EXPECT_GE(ledger.opens[FileHandle], 2) << "the size open and the device";
    }
    if (c.state == State::Bare) {
        EXPECT_GE(ledger.opens[SystemText_], 1);
    }
}

INSTANTIATE_TEST_SUITE_P(States, EveryOpenClosed, testing::ValuesIn(LedgerCases()),
                         [](const testing::TestParamInfo<LedgerCase>& info) { return info.param.name; });

// ---- The Wow64 entries ---------------------------------------------------

namespace {

GetProcAddressFn gGetProcAddress = nullptr;
std::vector<std::string> gAskedEntries;
bool gWow64Missing = false;

// What the module's switch-off stored and the revert got back, and whether
// redirection was off when each file or key was opened.
PVOID gRealSaved = nullptr;
bool gRedirectionOff = false;
int gDisables = 0;
std::vector<PVOID> gRevertValues;
std::vector<std::pair<std::string, bool>> gOpens;  // what, redirection off then
PVOID const kCookie = reinterpret_cast<PVOID>(0x5EED);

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
    return ::Wow64RevertWow64FsRedirection(saved == kCookie ? gRealSaved : saved);
}

FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name) {
    const bool byName = (reinterpret_cast<ULONG_PTR>(name) >> 16) != 0;
    if (byName && std::strncmp(name, "Wow64", 5) == 0) {
        gAskedEntries.push_back(name);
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
        gAskedEntries.clear();
        gRevertValues.clear();
        gOpens.clear();
        gDisables = 0;
        gRedirectionOff = false;
        patch_ = std::make_unique<ImportPatch>(module_.handle(), "kernel32.dll", "GetProcAddress",
                                               reinterpret_cast<const void*>(&FakeGetProcAddress));
        ASSERT_TRUE(patch_->applied());
        gGetProcAddress = patch_->original<GetProcAddressFn>();
    }
    void TearDown() override {
        patch_.reset();
        gWow64Missing = false;
    }
    std::unique_ptr<ImportPatch> patch_;
    DriverFolders folders_;
    ScopedEnvironment identifier_{"PROCESSOR_IDENTIFIER", std::string(kIdentifier64)};
};

}  // namespace

// Without the entries nothing is switched: the probes read the redirected
// (32-bit) view, and no revert is looked for.
TEST_F(Wow64Entries, MissingEntriesLeaveTheRedirectedView) {
    gWow64Missing = true;
    for (const char* name : {"quorvane.sys", "quorvane64.sys", "qrvanusb.sys", "qvdusb64.sys"}) {
        folders_.write(View::ThirtyTwoBit, name, 32);
        folders_.write(View::SixtyFourBit, name, 64);
    }
    const std::vector<std::string> sizes32 = {"File Size is 32 bytes\n"};
    for (const char* exportName : kExports) {
        SCOPED_TRACE(exportName);
        gAskedEntries.clear();
        ReportCapture capture;
        const int bits = status(exportName)();
        EXPECT_EQ(bits & DriverFileFound, DriverFileFound);
        int sizeLines = 0;
        for (const std::string& line : capture.lines()) {
            if (line.rfind("File Size is ", 0) != 0) continue;
            ++sizeLines;
            EXPECT_EQ(line, "File Size is 32 bytes\n") << "read from the redirected view";
        }
        EXPECT_EQ(sizeLines, std::string(exportName) == "GetDriverStatus" ? 4 : 1);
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
        gRevertValues.clear();
        gOpens.clear();
        gDisables = 0;
        ImportPatch fopenPatch(module_.handle(), "msvcrt.dll", "fopen", reinterpret_cast<const void*>(&RecordingFopen));
        ImportPatch createPatch(module_.handle(), "kernel32.dll", "CreateFileA",
                                reinterpret_cast<const void*>(&RecordingCreateFileA));
        ImportPatch keyPatch(module_.handle(), "advapi32.dll", "RegOpenKeyExA",
                             reinterpret_cast<const void*>(&RecordingRegOpenKeyExA));
        gFopen = fopenPatch.original<FopenFn>();
        gCreateFile = createPatch.original<CreateFileFn>();
        gRegOpenKey = keyPatch.original<RegOpenKeyFn>();
        ReportCapture capture;
        status(exportName)();
        EXPECT_EQ(gDisables, 1);
        EXPECT_EQ(gRevertValues, std::vector<PVOID>{kCookie});
        EXPECT_FALSE(gRedirectionOff);
        int files = 0;
        for (const auto& [what, off] : gOpens) {
            const bool driverFile = what.rfind("file ", 0) == 0;
            files += driverFile ? 1 : 0;
            EXPECT_EQ(off, driverFile || combined) << what;
        }
        EXPECT_EQ(files, combined ? 4 : 1);
        EXPECT_GE(gOpens.size(), static_cast<std::size_t>(files + 3)) << "two registry keys and the device";
    }
}

// ---- Registry, size and path failures ------------------------------------

namespace {

LSTATUS WINAPI FailingQueryInfoKey(HKEY, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
                                   LPDWORD, LPDWORD, PFILETIME) {
    return ERROR_ACCESS_DENIED;
}

const char kNotRegistered[] = "\nDRIVER REGISTERED : Not Registerd";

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
        ReportCapture control;
        usbStatus();
        ASSERT_TRUE(Contains(control.lines(), kNotRegistered)) << "the instance alone gives the line";
    }
    ReportCapture capture;
    CountingPatches counting(module_.handle());
    ImportPatch failing(module_.handle(), "advapi32.dll", "RegQueryInfoKeyA",
                        reinterpret_cast<const void*>(&FailingQueryInfoKey));
    ASSERT_TRUE(failing.applied());
    EXPECT_EQ(usbStatus(), 0x20);
    EXPECT_FALSE(Contains(capture.lines(), kNotRegistered));
    EXPECT_GE(counting.ledger.opens[RegKey], 1);
    EXPECT_TRUE(counting.ledger.open.empty()) << "the class key is closed";
}

namespace {

CreateFileFn gRealCreateFile = nullptr;

// The size open of a driver file fails; the device opens as usual.
HANDLE WINAPI FailingDriverFileOpen(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE model) {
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
    folders.write(View::ThirtyTwoBit, "QRVANUSB.SYS", 500);
    ImportPatch patch(module_.handle(), "kernel32.dll", "CreateFileA",
                      reinterpret_cast<const void*>(&FailingDriverFileOpen));
    gRealCreateFile = patch.original<CreateFileFn>();
    {
        ReportCapture capture;
        EXPECT_EQ(status("GetUSBDriverStatus")(), 0x21);
        const auto lines = capture.lines();
        ASSERT_GE(lines.size(), 2u);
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

std::string gWindowsDirectory;
std::vector<std::string> gOpenedPaths;
FopenFn gPathFopen = nullptr;

// GetSystemWindowsDirectoryA's contract, for a directory of any length:
// the length when it fits, else the room it needs.
UINT WINAPI LongWindowsDirectory(LPSTR buffer, UINT room) {
    const UINT length = static_cast<UINT>(gWindowsDirectory.size());
    if (room <= length) return length + 1;
    std::memcpy(buffer, gWindowsDirectory.c_str(), length + 1);
    return length;
}

FILE* __cdecl PathRecordingFopen(const char* path, const char* mode) {
    gOpenedPaths.push_back(path);
    return gPathFopen(path, mode);
}

struct DirectoryCase {
    const char* name;
    std::size_t length;
};

void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.name; }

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
    gWindowsDirectory = "C:\\";
    while (gWindowsDirectory.size() < GetParam().length) gWindowsDirectory += "longfolder\\";
    gWindowsDirectory.resize(GetParam().length, 'w');
    ScopedEnvironment identifier("PROCESSOR_IDENTIFIER", std::string(kIdentifier32));
    ImportPatch directory(module_.handle(), "kernel32.dll", "GetSystemWindowsDirectoryA",
                          reinterpret_cast<const void*>(&LongWindowsDirectory));
    ImportPatch opens(module_.handle(), "msvcrt.dll", "fopen", reinterpret_cast<const void*>(&PathRecordingFopen));
    ASSERT_TRUE(directory.applied());
    gPathFopen = opens.original<FopenFn>();
    gOpenedPaths.clear();
    ReportCapture capture;
    EXPECT_EQ(status("GetDriverStatus")(), 0x20);
    const std::string drivers = gWindowsDirectory + "\\system32\\drivers\\";
    EXPECT_EQ(gOpenedPaths, (std::vector<std::string>{drivers + "QRVANUSB.SYS", drivers + "QVDUSB64.SYS",
                                                      drivers + "QUORVANE.SYS", drivers + "QUORVANE64.SYS"}));
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present");
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongWindowsDirectoryTest, testing::ValuesIn(kDirectoryCases),
                         [](const testing::TestParamInfo<DirectoryCase>& info) { return info.param.name; });
