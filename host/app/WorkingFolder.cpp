#include "WorkingFolder.h"

#include <windows.h>

#include "Encoding.h"
#include "Files.h"
#include "ModuleBinding.h"

namespace diag {

namespace {

constexpr char kWhy[] =
    ": the key server's keyinfo.xml is stored there and outlives an uninstall; run tessary-diag from a folder "
    "of its own, such as C:\\ProgramData\\Tessary";

std::wstring WithoutTrailingSlash(std::wstring folder) {
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

// Whether `folder` is `root` or lies below it, in any case.
bool Within(const std::string& folder, const std::string& root) {
    const std::wstring inner = WithoutTrailingSlash(WideFromUtf8(folder));
    const std::wstring outer = WithoutTrailingSlash(WideFromUtf8(root));
    if (outer.empty() || inner.size() < outer.size()) return false;
    if (::CompareStringOrdinal(inner.c_str(), static_cast<int>(outer.size()), outer.c_str(),
                               static_cast<int>(outer.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    return inner.size() == outer.size() || inner[outer.size()] == L'\\' || outer.back() == L'\\';
}

bool SameFolder(const std::string& one, const std::string& other) {
    return Within(one, other) && Within(other, one);
}

std::string Variable(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : Utf8FromWide(std::wstring_view(value, length));
}

}  // namespace

std::string MisplacedWorkingFolder(const std::string& working, const std::string& program,
                                   const std::vector<std::string>& programFiles) {
    if (working.empty()) return {};
    if (!program.empty() && SameFolder(working, program)) {
        return std::string("the working folder is tessary-diag's own program folder") + kWhy;
    }
    for (const std::string& root : programFiles) {
        if (Within(working, root)) return "the working folder is under " + root + kWhy;
    }
    return {};
}

std::string MisplacedWorkingFolder() {
    // A 32-bit program on 64-bit Windows sees both folders by these names.
    const std::vector<std::string> programFiles = {Variable(L"ProgramFiles(x86)"), Variable(L"ProgramW6432"),
                                                   Variable(L"ProgramFiles")};
    return MisplacedWorkingFolder(CurrentFolder(), rig::ProgramFolder(), programFiles);
}

}  // namespace diag
