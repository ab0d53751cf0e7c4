#include "OutputFiles.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Encoding.h"
#include "Owners.h"
#include "SystemMessage.h"

namespace diag {

std::string UseLogFile(const std::string& file) {
    char full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
    const std::string path = length > 0 && length < sizeof full ? std::string(full, length) : file;
    const std::string named = "--log " + Utf8FromAnsi(path);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return named + ": this is a folder; the log is a file";
    }
    const rig::UniqueFileHandle log(::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) {
        const DWORD code = ::GetLastError();
        return named + ": the log cannot be opened: " + SystemMessage(code) + " (error " + std::to_string(code) + ")";
    }
    ::SetEnvironmentVariableA("VESTRIAL_LOG", path.c_str());
    return {};
}

std::string MakeHtmlFile(const std::string& path, rig::UniqueStream& file) {
    file.reset(std::fopen(path.c_str(), "wb"));
    if (file) return {};
    return "--html " + Utf8FromAnsi(path) + ": " + Utf8FromAnsi(std::strerror(errno));
}

std::string WriteHtmlFile(rig::UniqueStream& file, const std::string& path, const std::string& html) {
    const bool written = std::fwrite(html.data(), 1, html.size(), file.get()) == html.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) return {};
    return "--html " + Utf8FromAnsi(path) + ": the report could not be written whole";
}

}  // namespace diag
