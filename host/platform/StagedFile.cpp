#include "StagedFile.h"

#include <windows.h>

#include "Encoding.h"
#include "FileChecks.h"
#include "RunFiles.h"
#include "SystemText.h"

namespace diag {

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

bool IsFolder(const std::wstring& path) { return rig::KindOfPath(path) == rig::PathKind::Folder; }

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
