// The module's PE tables: exactly the exports a host binds, vestrial.dll
// bound by ordinal only, and no DLL beyond the system's and vestrial.dll.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>

#include "PeImage.h"
#include "TessaryModule.h"
#include "tessary.h"

using rig::ListExportNames;
using rig::ListImports;
using rig::SameDllName;

namespace {

// Loads the module afresh in each test and compares what its PE headers and tables hold with fixed
// expectations. A null handle ends the test at once, because the table readers and the header
// arithmetic start from that handle. Names and ordinals are gathered in sets, so their order in
// the image does not matter.
const std::set<std::string> kExpectedExports = {
    "GetDriverStatus",
    "GetParallelDriverStatus",
    "GetUSBDriverStatus",
    "GetServiceStatus",
    "GetEnvironmentVar",
    "GetNetworkServerDetails",
    TESSARY_PARSEFILE_EXPORT,
    TESSARY_PRODSRVVER_EXPORT,
};

// System DLLs the module may import, besides vestrial.dll.
const char* const kSystemDlls[] = {"kernel32.dll", "msvcrt.dll", "advapi32.dll", "wininet.dll", "user32.dll"};

bool IsSystemDll(const std::string& name) {
    return std::any_of(std::begin(kSystemDlls), std::end(kSystemDlls),
                       [&](const char* system) { return SameDllName(name, system); });
}

}  // namespace

TEST(ModuleImage, ExportsExactlyTheHostEntries) {
    testing_support::TessaryModule module;
    ASSERT_NE(module.handle(), nullptr);
    const auto names = ListExportNames(module.handle());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), kExpectedExports);
    // The set folds repeated names into one, so a name exported twice would pass the comparison
    // above; the raw count catches it.
    EXPECT_EQ(names.size(), kExpectedExports.size());
}

TEST(ModuleImage, BindsVestrialByOrdinalsSevenAndEightOnly) {
    testing_support::TessaryModule module;
    ASSERT_NE(module.handle(), nullptr);
    // Stays empty if vestrial.dll is not imported at all, and the final comparison with {7, 8}
    // then fails.
    std::set<unsigned> ordinals;
    for (const auto& dll : ListImports(module.handle())) {
        if (!SameDllName(dll.name, "vestrial.dll")) continue;
        for (const auto& function : dll.functions) {
            EXPECT_TRUE(function.name.empty()) << "vestrial.dll entry bound by name: " << function.name;
            ordinals.insert(function.ordinal);
        }
    }
    EXPECT_EQ(ordinals, (std::set<unsigned>{7, 8})) << "ordinal 7 opens a section, ordinal 8 is the report entry";
}

TEST(ModuleImage, NeedsOnlySystemDllsAndVestrial) {
    testing_support::TessaryModule module;
    ASSERT_NE(module.handle(), nullptr);
    for (const auto& dll : ListImports(module.handle())) {
        EXPECT_TRUE(IsSystemDll(dll.name) || SameDllName(dll.name, "vestrial.dll")) << dll.name;
    }
}

TEST(ModuleImage, IsA32BitDll) {
    testing_support::TessaryModule module;
    ASSERT_NE(module.handle(), nullptr);
    // A module handle is the address at which the image is mapped, so e_lfanew, an offset from the
    // image's start, leads straight to the NT headers.
    const auto base = reinterpret_cast<const BYTE*>(module.handle());
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    // The file header lies at the same place in 32-bit and 64-bit images, so it can be read before
    // the kind is known.
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
}
