/*
 * Resolves file names and decides whether two of them mean one file. CurrentFolder supplies the
 * folder of the default key document, and SameFile compares full paths first, turning to Identity
 * for the system's own record of each file only when they differ.
 */
#include "Files.h"

#include <windows.h>

#include <vector>

#include "Encoding.h"
#include "Owners.h"
#include "tessary.h"

namespace diag {
namespace {

// The backup flag lets a folder be opened too. `info` is meaningful only when this returns true.
bool Identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // No access asked: a file that is open for writing still tells.
    const rig::UniqueFileHandle file(::CreateFileW(WideFromUtf8(path).c_str(), 0,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file && ::GetFileInformationByHandle(file.get(), &info);
}

}  // namespace

std::string CurrentFolder() {
    std::vector<wchar_t> folder(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) return {};
        // On success the length leaves out the terminator; when the buffer is too small it is the
        // size needed with it. A folder of 300 characters first gives 301, then 300 with the
        // enlarged buffer. The loop also covers a folder that changes between two calls.
        if (length < folder.size()) {
            std::wstring_view name(folder.data(), length);
            if (name.size() > 3 && name.back() == L'\\') name.remove_suffix(1);
            return Utf8FromWide(name);
        }
        folder.resize(length);
    }
}

std::string FullPath(const std::string& path) { return rig::FullPathName(path); }

std::string KeyDocumentPath(const std::string& file) {
    if (!file.empty()) return FullPath(file);
    std::string folder = CurrentFolder();
    // A root already ends in a backslash and must not get a second one.
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder + TESSARY_KEY_DOCUMENT;
}

bool SameFile(const std::string& one, const std::string& other) {
    const std::wstring a = WideFromUtf8(FullPath(one));
    const std::wstring b = WideFromUtf8(FullPath(other));
    // Needs neither file to exist, as it compares names only, ignoring case.
    if (::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
        CSTR_EQUAL) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION first = {};
    BY_HANDLE_FILE_INFORMATION second = {};
    return Identity(one, first) && Identity(other, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace diag
