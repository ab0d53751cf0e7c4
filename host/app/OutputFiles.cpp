/*
 * Prepares the files a run writes besides its output, and at the end puts the page and the metrics
 * into them. The steps that can fail return their reason as text, empty on success, so the caller
 * can print it as it stands. Run refuses key documents before it opens a file here, because
 * MakeHtmlFile empties an existing target as soon as it opens it. The metrics go through open and
 * then one commit; until commit succeeds, the target keeps its old contents.
 */
#include "OutputFiles.h"

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Encoding.h"
#include "Files.h"
#include "Owners.h"
#include "SystemText.h"

namespace diag {

std::string UseLogFile(const std::string& file) {
    const std::string path = FullPath(file);
    const std::wstring wide = WideFromUtf8(path);
    const std::string named = "--log " + path;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return named + ": this is a folder; the log is a file";
    }
    const rig::UniqueFileHandle log(::CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) {
        // Read before the message is built, since later calls may change the thread's last error.
        const DWORD code = ::GetLastError();
        return named + ": the log cannot be opened: " + rig::SystemError(code);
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

std::string MakeHtmlFile(const std::string& path, rig::UniqueStream& file) {
    file.reset(::_wfopen(WideFromUtf8(path).c_str(), L"wb"));
    if (file) return {};
    return "--html " + path + ": " + Utf8FromAnsi(std::strerror(errno));
}

// Closes the stream whether or not the write was whole. fwrite may only have filled the buffer, so
// a full disk can first show in fclose; release() gives up ownership, so that the stream is not
// closed twice.
std::string WriteHtmlFile(rig::UniqueStream& file, const std::string& path, const std::string& html) {
    const bool written = std::fwrite(html.data(), 1, html.size(), file.get()) == html.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) return {};
    return "--html " + path + ": the report could not be written whole";
}

double UnixTimeNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

PromFile::~PromFile() {
    if (tempPath_.empty()) return;
    // The handle shares nothing, so the file cannot be deleted until it is closed.
    temp_.reset();
    ::DeleteFileW(tempPath_.c_str());
}

std::string PromFile::open(const std::string& path) {
    named_ = "--prom " + Utf8FromAnsi(path);
    const std::wstring given = WideFromUtf8(Utf8FromAnsi(path));
    wchar_t full[MAX_PATH * 4];
    wchar_t* name = nullptr;
    const DWORD length = ::GetFullPathNameW(given.c_str(), MAX_PATH * 4, full, &name);
    // With too small a buffer the returned length is the size needed, so a large value is a
    // failure just as zero is.
    if (length == 0 || length >= MAX_PATH * 4) return named_ + ": this is not a file's path";
    const DWORD attributes = ::GetFileAttributesW(full);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return named_ + ": this is a folder; the metrics file is a file";
    }
    if (name == nullptr) return named_ + ": this is not a file's path";  // it ends in a separator
    target_.assign(full, length);
    // In the target's folder, so that the rename never crosses volumes; a
    // name the collector does not read (*.tmp).
    const std::wstring folder(full, static_cast<std::size_t>(name - full));
    wchar_t temp[MAX_PATH];
    // The 0 makes Windows choose a unique name and create the empty file, which is why
    // TRUNCATE_EXISTING opens it below. For C:\m\t.prom the folder is C:\m\.
    if (::GetTempFileNameW(folder.c_str(), L"tsp", 0, temp) == 0) {
        const DWORD code = ::GetLastError();
        return named_ + ": the file cannot be made in its folder: " + rig::SystemError(code);
    }
    // Noted before the open below, so that the destructor removes the file even when that open
    // fails.
    tempPath_ = temp;
    temp_.reset(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (temp_) return {};
    const DWORD code = ::GetLastError();
    return named_ + ": the file cannot be written: " + rig::SystemError(code);
}

std::string PromFile::commit(const std::string& text) {
    DWORD written = 0;
    // A short write counts as a failure, and the flush comes before the rename gives the data the
    // target's name.
    const bool whole = ::WriteFile(temp_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                       written == text.size() && ::FlushFileBuffers(temp_.get());
    temp_.reset();
    if (!whole) return named_ + ": the file could not be written whole";
    if (!::MoveFileExW(tempPath_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        return named_ + ": the file could not be put in place: " + rig::SystemError(code);
    }
    // The temporary name is gone after the rename; an empty path tells the destructor to delete
    // nothing.
    tempPath_.clear();
    return {};
}

}  // namespace diag
