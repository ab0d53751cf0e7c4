#include "RunLog.h"

#include <windows.h>

#include "Encoding.h"
#include "Files.h"
#include "Owners.h"
#include "SystemText.h"

namespace diag {
namespace {

// A log is a text of lines; a run's is small. More than this is cut.
constexpr unsigned long long kLargestLog = 64ULL * 1024 * 1024;

unsigned long long SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

RunLog::~RunLog() {
    if (own_) ::DeleteFileW(path_.c_str());
}

std::string RunLog::open(const std::string& logFile) {
    if (!logFile.empty()) {
        path_ = WideFromUtf8(FullPath(logFile));
        from_ = SizeOf(path_);
        return {};
    }
    wchar_t folder[MAX_PATH + 1];
    wchar_t file[MAX_PATH];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || ::GetTempFileNameW(folder, L"tsl", 0, file) == 0) {
        const DWORD code = ::GetLastError();
        return "the module's log of this run cannot be kept: " + rig::SystemError(code);
    }
    path_ = file;
    own_ = true;
    ::SetEnvironmentVariableW(L"VESTRIAL_LOG", path_.c_str());
    return {};
}

std::string RunLog::taken() const {
    if (path_.empty()) return {};
    const rig::UniqueFileHandle log(::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) return {};
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(from_);
    if (!::SetFilePointerEx(log.get(), at, nullptr, FILE_BEGIN)) return {};
    std::string bytes;
    char chunk[65536];
    DWORD read = 0;
    while (bytes.size() < kLargestLog && ::ReadFile(log.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
        bytes.append(chunk, read);
    }
    return bytes;
}

}  // namespace diag
