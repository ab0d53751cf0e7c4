#include "WholeFile.h"

#include <windows.h>

#include "Encoding.h"
#include "Owners.h"
#include "SystemText.h"

namespace diag {
namespace {

// The temporary file, removed unless it was renamed.
struct TempFile {
    std::wstring path;
    ~TempFile() {
        if (!path.empty()) ::DeleteFileW(path.c_str());
    }
};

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
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return named + ": this is a folder; name a file";
    }
    const DWORD folderAttributes = ::GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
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
    std::wstring full;
    std::wstring folder;
    std::string problem = Target(path, named, full, folder);
    if (!problem.empty()) return problem;
    wchar_t temp[MAX_PATH];
    if (::GetTempFileNameW(folder.c_str(), L"tsb", 0, temp) == 0) {
        const DWORD code = ::GetLastError();
        return named + ": the file cannot be made in its folder: " + rig::SystemError(code);
    }
    TempFile made{temp};
    {
        const rig::UniqueFileHandle file(
            ::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        const bool whole = file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                nullptr) &&
                           written == bytes.size() && ::FlushFileBuffers(file.get());
        if (!whole) {
            const DWORD code = ::GetLastError();
            return named + ": the file could not be written whole: " + rig::SystemError(code);
        }
    }
    if (!::MoveFileExW(temp, full.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        return named + ": the file could not be put in place: " + rig::SystemError(code);
    }
    made.path.clear();
    return {};
}

}  // namespace diag
