// A fresh folder under the temporary directory, made the current directory
// for the lifetime of the object, then removed with what it holds.
#pragma once

#include <string>

namespace testing_support {

class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& path() const { return path_; }  // with a trailing backslash

private:
    std::string path_;
    std::string previous_;
};

// Removes a folder and everything below it.
void RemoveTree(const std::string& folder);

// Reads or writes a whole file (binary).
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace testing_support
