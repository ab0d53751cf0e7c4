#include "FileChecks.h"

#include "Owners.h"
#include "WideText.h"

namespace rig {

PathKind KindOfPath(const std::string& path) { return KindOfPath(WideFromUtf8(path)); }

PathKind KindOfPath(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

LogFileCheck CheckLogFile(const std::string& path) {
    LogFileCheck check;
    if (KindOfPath(path) == PathKind::Folder) {
        check.folder = true;
        return check;
    }
    const UniqueFileHandle log(::CreateFileW(WideFromUtf8(path).c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) check.error = ::GetLastError();
    return check;
}

}  // namespace rig
