// The file tests of the host, the simulator and the module binding, in one
// place: what is at a name, and whether a log can be appended to. Names are
// UTF-8 and go to the system by the wide call, so that folders outside the
// ANSI code page and paths longer than MAX_PATH pass whole.
#pragma once

#include <windows.h>

#include <string>

namespace rig {

enum class PathKind { Missing, File, Folder };

PathKind KindOfPath(const std::string& path);
PathKind KindOfPath(const std::wstring& path);
inline bool IsFile(const std::string& path) { return KindOfPath(path) == PathKind::File; }

// A log opened as each record will open it (appending, made when missing),
// so that one that cannot be written is told at once rather than lost.
struct LogFileCheck {
    bool folder = false;  // the name is a folder's
    DWORD error = 0;      // why it cannot be opened; 0: it can
    bool usable() const { return !folder && error == 0; }
};
LogFileCheck CheckLogFile(const std::string& path);

}  // namespace rig
