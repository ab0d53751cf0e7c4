/*
 * Makes one call of an export and flattens its result and outputs into text, so that repeated or
 * simultaneous calls can be compared as plain strings. Each call helper works on its own local
 * copies and buffers, and so shares nothing with another thread's call.
 */
#include "ExportCalls.h"

#include <gtest/gtest.h>

#include "tessary.h"

namespace testing_support {

std::string CallServerDetails(const rig::ModuleExports& e, const char* keyTypeName, const char* host) {
    // The export takes writable text, hence the copies; neither argument may be null, since
    // std::string is built from it.
    std::string typeText = keyTypeName, hostText = host;
    int vtx = -7, zdl = -7, zqw = -7;
    const int result = e.getNetworkServerDetails(&typeText[0], &hostText[0], &vtx, &zdl, &zqw);
    return std::to_string(result) + " " + std::to_string(vtx) + "/" + std::to_string(zdl) + "/" + std::to_string(zqw);
}

std::string CallProdSrvVer(const rig::ModuleExports& e) {
    // An export that writes nothing shows up as 'unchanged' in the text.
    char version[64] = "unchanged";
    const int result = e.prodSrvVer(version);
    return std::to_string(result) + " '" + version + "'";
}

std::string CallParseFile(const rig::ModuleExports& e, const char* keyTypeName) {
    std::string typeText = keyTypeName;
    keyInfo records[TESSARY_KEY_RECORDS] = {};
    int count = -7;
    const int result = e.parseFile(&typeText[0], records, &count);
    std::string text = std::to_string(result) + " " + std::to_string(count);
    // The count is printed as given, but reading stops at the array's end; a count still at -7
    // reads no record.
    for (int i = 0; i < count && i < TESSARY_KEY_RECORDS; ++i) text += std::string(" ") + records[i].typeCode;
    return text;
}

std::string CallServiceStatus(const rig::ModuleExports& e, const char* kind) {
    std::string text = kind;
    return std::to_string(e.getServiceStatus(&text[0]));
}

std::vector<std::shared_ptr<rig::ScopedDriverFile>> MakeDriverFiles(bool real64, const char* leftOut) {
    // 32-bit Windows has one view, where a 64-bit machine's module looks too.
    const rig::View view = real64 && rig::HasWow64() ? rig::View::SixtyFourBit : rig::View::ThirtyTwoBit;
    std::vector<std::shared_ptr<rig::ScopedDriverFile>> files;
    for (const char* name : rig::kDriverFileNames) {
        if (leftOut != nullptr && std::string(leftOut) == name) continue;
        files.push_back(std::make_shared<rig::ScopedDriverFile>(view, name));
        // A failed expectation does not end the loop, so the remaining files are still attempted.
        EXPECT_TRUE(files.back()->made()) << name << " could not be made";
    }
    return files;
}

}  // namespace testing_support
