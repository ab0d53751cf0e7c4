#include "WholeFile.h"

#include <windows.h>

#include "Encoding.h"
#include "FileChecks.h"
#include "StagedFile.h"

namespace diag {
namespace {

// The target's full path and its folder's, or why there are none.
std::string Target(const std::string& path, const std::string& named, std::wstring& full, std::wstring& folder) {
    const std::wstring given = WideFromUtf8(path);
    full.assign(MAX_PATH * 4, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return named + ": this is not a file's path";
    full.resize(length);
    const std::size_t name = full.find_last_of(L'\\') + 1;  // a full path has one
    if (name == full.size()) return named + ": this is not a file's path";  // it ends in a separator
    folder = full.substr(0, name);
    if (rig::KindOfPath(full) == rig::PathKind::Folder) return named + ": this is a folder; name a file";
    if (rig::KindOfPath(folder) != rig::PathKind::Folder) {
        return named + ": its folder " + Utf8FromWide(folder) + " is not there";
    }
    return {};
}

}  // namespace

std::string WholeFileProblem(const std::string& path, const std::string& named) {
    std::wstring full;
    std::wstring folder;
    return Target(path, named, full, folder);
}

std::string WriteWhole(const std::string& path, const std::string& bytes, const std::string& named) {
    std::string problem = WholeFileProblem(path, named);
    if (!problem.empty()) return problem;
    // A temporary file of the run's own, which a later run removes if this
    // one is killed while it writes.
    static const OutputKind kBundle = {"--bundle", "the support bundle", "bundle"};
    StagedFile file(kBundle);
    const std::string unmade = file.open(path);
    return unmade.empty() ? file.commit(bytes) : unmade;
}

}  // namespace diag
