#include "OutputFiles.h"

#include <windows.h>

#include <chrono>
#include <vector>

#include "Encoding.h"
#include "Files.h"
#include "Owners.h"
#include "RunFiles.h"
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

const OutputKind kHtmlOutput = {"--html", "the report", "html"};
const OutputKind kPromOutput = {"--prom", "the metrics file", "prom"};

double UnixTimeNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace {

// The full path of `given`, and where its file name begins; false when it
// names no file (it ends in a separator, or the system will not say).
bool FullPathOf(const std::wstring& given, std::wstring& full, std::size_t& nameAt) {
    std::vector<wchar_t> buffer(MAX_PATH * 4);
    const DWORD length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size()) return false;
    full.assign(buffer.data(), length);
    nameAt = full.find_last_of(L"\\/") + 1;  // npos + 1 is 0: no folder at all
    return nameAt < full.size();
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::wstring OutputFolder(const std::string& path) {
    std::wstring full;
    std::size_t nameAt = 0;
    if (!FullPathOf(WideFromUtf8(path), full, nameAt)) return {};
    return full.substr(0, nameAt);
}

void RemoveDeadRunsFiles(const std::vector<std::wstring>& folders) {
    for (const std::wstring& folder : folders) {
        if (!folder.empty()) rig::RemoveDeadRunsFiles(folder);
    }
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
    if (tempPath_.empty()) return;
    temp_.reset();
    ::DeleteFileW(tempPath_.c_str());
    tempPath_.clear();
}

std::string StagedFile::target() const { return Utf8FromWide(target_); }

std::string StagedFile::open(const std::string& path) {
    named_ = std::string(kind_.option) + " " + path;
    std::wstring full;
    std::size_t nameAt = 0;
    const bool named = FullPathOf(WideFromUtf8(path), full, nameAt);
    if (IsFolder(full)) return named_ + ": this is a folder; " + kind_.noun + " is a file";
    if (!named) return named_ + ": this is not a file's path";
    target_ = full;
    // In the target's folder, so that the rename never crosses volumes; a
    // name the metrics collector does not read (*.tmp).
    temp_ = rig::MakeRunFile(full.substr(0, nameAt), WideFromUtf8(kind_.tag).c_str(), tempPath_);
    if (temp_) return {};
    const DWORD code = ::GetLastError();
    tempPath_.clear();
    return named_ + ": the file cannot be made in its folder: " + rig::SystemError(code);
}

std::string StagedFile::commit(const std::string& bytes) {
    DWORD written = 0;
    const bool whole = ::WriteFile(temp_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size() && ::FlushFileBuffers(temp_.get());
    const DWORD writeError = whole ? 0 : ::GetLastError();
    temp_.reset();
    const std::string kept = Utf8FromWide(target_) + " is left as it was";
    if (!whole) {
        discard();
        return named_ + ": " + kind_.noun + " could not be written whole (" + rig::SystemError(writeError) + "); " +
               kept;
    }
    if (!::MoveFileExW(tempPath_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        discard();
        return named_ + ": " + kind_.noun + " could not be put in place (" + rig::SystemError(code) + "); " + kept;
    }
    tempPath_.clear();
    return {};
}

}  // namespace diag
