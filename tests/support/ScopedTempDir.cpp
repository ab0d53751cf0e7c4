/*
 * Gives a test a folder of its own and makes it current, so relative file names resolve there. The
 * constructor saves the old current directory, and the destructor returns to it before deleting,
 * since Windows does not remove a folder that is a process's current directory. The byte helpers
 * open files in binary mode, so "\r\n" passes through unchanged.
 */
#include "ScopedTempDir.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace testing_support {

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string full = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // RemoveDirectoryA takes only an empty folder, so the contents go first.
                RemoveTree(full);
            } else {
                ::SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(full.c_str());
            }
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryA(folder.c_str());
}

ScopedTempDir::ScopedTempDir() {
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    static unsigned counter = 0;
    for (;;) {
        char name[MAX_PATH];
        std::snprintf(name, sizeof name, "%stessary-%lu-%u-%lu", temp, ::GetCurrentProcessId(), ++counter,
                      ::GetTickCount());
        // A name already taken makes this fail; the next pass raises the counter and tries
        // another.
        if (::CreateDirectoryA(name, nullptr)) {
            path_ = std::string(name) + "\\";
            break;
        }
    }
    char current[MAX_PATH];
    ::GetCurrentDirectoryA(MAX_PATH, current);
    previous_ = current;
    ::SetCurrentDirectoryA(path_.c_str());
}

ScopedTempDir::~ScopedTempDir() {
    ::SetCurrentDirectoryA(previous_.c_str());
    // RemoveTree adds its own backslash, so the trailing one is cut.
    RemoveTree(path_.substr(0, path_.size() - 1));
}

std::string ReadFileBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace testing_support
