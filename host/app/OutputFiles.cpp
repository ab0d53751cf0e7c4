#include "OutputFiles.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Encoding.h"
#include "Files.h"
#include "Owners.h"
#include "SystemMessage.h"

namespace diag {

std::string UseLogFile(const std::string& file) {
    const std::string path = FullPath(file);
    const std::wstring wide = WideFromUtf8(path);
    const std::string named = "--log " + path;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return named + ": this is a folder; the log is a file";
    }
    const UniqueFileHandle log(::CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) {
        const DWORD code = ::GetLastError();
        return named + ": the log cannot be opened: " + SystemMessage(code) + " (error " + std::to_string(code) + ")";
    }
    // Set wide: vestrial.dll reads it wide and opens the log by that name.
    ::SetEnvironmentVariableW(L"VESTRIAL_LOG", wide.c_str());
    return {};
}

std::string RefuseKeyDocument(const std::string& option, const std::string& file,
                              const std::vector<std::string>& documents) {
    for (const std::string& document : documents) {
        if (SameFile(file, document)) {
            std::string why = option;
            why += " " + file + ": this is the key document the run reads or stores (";
            why += document + "); name another file";
            return why;
        }
    }
    return {};
}

std::string MakeHtmlFile(const std::string& path, UniqueStream& file) {
    file.reset(::_wfopen(WideFromUtf8(path).c_str(), L"wb"));
    if (file) return {};
    return "--html " + path + ": " + Utf8FromAnsi(std::strerror(errno));
}

std::string WriteHtmlFile(UniqueStream& file, const std::string& path, const std::string& html) {
    const bool written = std::fwrite(html.data(), 1, html.size(), file.get()) == html.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) return {};
    return "--html " + path + ": the report could not be written whole";
}

}  // namespace diag
