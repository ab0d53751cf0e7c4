// The shipped binaries as Windows reads them: the version resource through
// GetFileVersionInfoA and VerQueryValueA, with the release of tessary.h, and
// the programs' manifests through the activation context the system makes
// of them.
#include <gtest/gtest.h>
#include <windows.h>
#include <cwctype>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "TessaryModule.h"
#include "tessary.h"

namespace {

// One shipped binary with the values its version resource must hold; the file name also yields the
// expected internal name and the test's name.
struct Shipped {
    const char* file;
    const char* description;
    DWORD fileType;
};

const Shipped kShipped[] = {
    {"Tessary.dll", "Hardware-key installation diagnostic module", VFT_DLL},
    {"vestrial.dll", "Reporting library of the diagnostic tool", VFT_DLL},
    {"tessary-diag.exe", "Hardware-key installation diagnostic host", VFT_APP},
    {"keyserver-sim.exe", "Key-server simulator", VFT_APP},
    {"tessary-diagw.exe", "Hardware-key installation diagnostics (window)", VFT_APP},
};

// Adds no separator, so the folder's text has to end with one.
std::string PathOf(const Shipped& shipped) { return rig::ProgramFolder() + shipped.file; }

// Cuts at the last dot: "tessary-diag.exe" gives "tessary-diag". A name without a dot comes back
// whole.
std::string Stem(const char* file) {
    const std::string name = file;
    return name.substr(0, name.rfind('.'));
}

// GoogleTest accepts no hyphen in a test name, so "keyserver-sim.exe" becomes "keyserver_sim".
std::string CaseName(const testing::TestParamInfo<Shipped>& info) {
    std::string name = Stem(info.param.file);
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

class VersionResource : public testing::TestWithParam<Shipped> {
protected:
    void SetUp() override {
        const std::string path = PathOf(GetParam());
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << path << ": no version resource, error " << GetLastError();
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block_.data()));
    }

    // A value of the U.S. English, Unicode string table, which the
    // translation table names.
    std::string Text(const char* name) {
        // The key joins language and code page in hexadecimal: 0409 is U.S. English and 04B0 is
        // 1200, the pair that TranslationNamesTheStringTable expects.
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
        char* value = nullptr;
        UINT length = 0;
        // A missing value becomes a text that no expectation equals, so the failure shows it and
        // the remaining values are still compared.
        if (!VerQueryValueA(block_.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return "<missing>";
        // The length includes the terminating NUL: "Tessary" is reported as 8 and 7 characters are
        // kept. The test for zero keeps the subtraction from wrapping around.
        return std::string(value, length > 0 ? length - 1 : 0);
    }

    // VerQueryValueA hands out pointers into this block, so it must not be resized or freed while
    // a queried value is in use.
    std::vector<char> block_;
};

TEST_P(VersionResource, HoldsTheReleaseNumbers) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, so the major number lands in the high word: version 1.3
    // gives 0x00010003.
    const DWORD high = MAKELONG(TESSARY_VERSION_MINOR, TESSARY_VERSION_MAJOR);
    const DWORD low = MAKELONG(TESSARY_VERSION_BUILD, TESSARY_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, GetParam().fileType);
    // Only the bits set in the mask are valid, so the others are left out of the comparison.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug, pre-release or patched flag";
}

TEST_P(VersionResource, TranslationNamesTheStringTable) {
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // Exactly one language and code page pair; a second translation would fail here.
    ASSERT_EQ(length, 2 * sizeof(WORD));
    EXPECT_EQ(translation[0], 0x0409);  // U.S. English
    EXPECT_EQ(translation[1], 1200);    // Unicode
}

TEST_P(VersionResource, HoldsTheTextsSupportStaffRead) {
    const Shipped& shipped = GetParam();
    EXPECT_EQ(Text("FileVersion"), TESSARY_RELEASE_VERSION);
    EXPECT_EQ(Text("ProductVersion"), TESSARY_RELEASE_VERSION);
    EXPECT_EQ(Text("ProductName"), "Tessary");
    EXPECT_EQ(Text("FileDescription"), shipped.description);
    EXPECT_EQ(Text("OriginalFilename"), shipped.file);
    EXPECT_EQ(Text("InternalName"), Stem(shipped.file));
    EXPECT_EQ(Text("CompanyName"), "Tessary");
    EXPECT_EQ(Text("LegalCopyright"), "Copyright (C) Tessary");
}

INSTANTIATE_TEST_SUITE_P(Shipped, VersionResource, testing::ValuesIn(kShipped), CaseName);

// The activation context of a program's own manifest (resource 1), as the
// loader makes it when the program starts.
class ProgramManifest : public testing::TestWithParam<Shipped> {
protected:
    // Names the manifest by resource number in the program file, so the context is built from the
    // file on disk without starting the program.
    void SetUp() override {
        path_ = PathOf(GetParam());
        ACTCTXA request = {};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path_.c_str();
        request.lpResourceName = MAKEINTRESOURCEA(1);
        context_ = CreateActCtxA(&request);
        ASSERT_NE(context_, INVALID_HANDLE_VALUE) << path_ << ": no usable manifest, error " << GetLastError();
    }
    void TearDown() override {
        // The handle keeps its initial value if SetUp fails before creating a context, and
        // TearDown runs even then.
        if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
    }

    std::string path_;
    HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_P(ProgramManifest, RunsAsInvoker) {
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
    // Queries the context through its handle, so it never has to be activated on this thread.
    ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, RunlevelInformationInActivationContext, &level, sizeof level,
                             nullptr));
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);
}

// The element as Windows 10 and Wine write it; the mingw-w64 headers still
// have the older layout, without MaxVersionTested.
struct CompatibilityElement {
    GUID id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
    // Declared for its size, not compared: with it an element takes 32 bytes, without it 20, which
    // would shift every entry after the first.
    ULONGLONG maxVersionTested;
};
struct CompatibilityInformation {
    DWORD elementCount;
    // More room than the four expected entries need, so that a few extra ones show up as a wrong
    // count instead of a failed query.
    CompatibilityElement elements[8];
};

TEST_P(ProgramManifest, DeclaresWindows7To11) {
    // Windows 7, 8, 8.1 and 10 (which 11 shares), in the manifest's order.
    const GUID expected[] = {
        {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},
        {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},
        {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},
        {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},
    };
    CompatibilityInformation info = {};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, CompatibilityInformationInActivationContext, &info, sizeof info,
                             &written));
    ASSERT_EQ(info.elementCount, std::size(expected));
    // Confirms the layout declared above: 8 bytes before the elements and four of 32 bytes make
    // 136. A system writing the shorter element would give another size, and the entries below
    // would be misread.
    ASSERT_EQ(written, offsetof(CompatibilityInformation, elements) + sizeof(CompatibilityElement) * std::size(expected));
    // Compares by position, so reordering the manifest's entries fails the test even if the set is
    // the same.
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(info.elements[i].type, ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) << "entry " << i;
        EXPECT_TRUE(IsEqualGUID(info.elements[i].id, expected[i])) << "entry " << i;
    }
}

const Shipped kPrograms[] = {kShipped[2], kShipped[3], kShipped[4]};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramManifest, testing::ValuesIn(kPrograms), CaseName);

// The window's manifest: common controls 6 (the themed controls, nothing
// installed beside it) and per-monitor DPI awareness.
class WindowManifest : public ProgramManifest {};

TEST_P(WindowManifest, TakesCommonControls6) {
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context_, &cookie));
    const HMODULE controls = LoadLibraryW(L"comctl32.dll");
    DeactivateActCtx(0, cookie);
    ASSERT_NE(controls, nullptr);
    // Version 6 is the side-by-side assembly, not System32's comctl32.dll.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(controls, path, MAX_PATH);
    std::wstring lower = path;
    for (wchar_t& c : lower) c = towlower(c);
    EXPECT_NE(lower.find(L"\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos)
        << "comctl32 from " << lower;
    FreeLibrary(controls);
}

TEST_P(WindowManifest, IsPerMonitorDpiAware) {
    const struct {
        const wchar_t* space;
        const wchar_t* name;
        const wchar_t* value;
    } settings[] = {{L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
                    {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness",
                     L"PerMonitorV2, PerMonitor"}};
    for (const auto& setting : settings) {
        wchar_t value[64] = {};
        SIZE_T written = 0;
        ASSERT_TRUE(
            QueryActCtxSettingsW(0, context_, setting.space, setting.name, value, std::size(value), &written))
            << "no " << setting.name << ", error " << GetLastError();
        EXPECT_STREQ(value, setting.value);
    }
}

const Shipped kWindows[] = {kShipped[4]};

INSTANTIATE_TEST_SUITE_P(Window, WindowManifest, testing::ValuesIn(kWindows), CaseName);

}  // namespace
