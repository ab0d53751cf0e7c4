#include "DriverFiles.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>

#include "ReportChannel.h"

namespace tessary {

namespace {

constexpr UINT kDirectoryRoom = MAX_PATH;
constexpr std::size_t kSizeTextRoom = 50;

DWORD LowFileSize(const char* path) {
    const rig::UniqueFileHandle file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return INVALID_FILE_SIZE;
    DWORD high = 0;  // asked for, not reported
    return ::GetFileSize(file.get(), &high);
}

}  // namespace

LineText DriverFilePath(const char* suffix) {
    char directory[kDirectoryRoom] = "";
    const UINT needed = ::GetSystemWindowsDirectoryA(directory, kDirectoryRoom);
    if (needed < kDirectoryRoom) return LineText::Format("%s%s", directory, suffix);
    // A directory beyond the usual room is read again into room of its own
    // size: cut, it would name another folder. Unread, it stays empty.
    std::unique_ptr<char[]> longer(new (std::nothrow) char[needed]);
    if (!longer) return LineText::Format("%s", suffix);
    const UINT written = ::GetSystemWindowsDirectoryA(longer.get(), needed);
    if (written == 0 || written >= needed) longer[0] = '\0';
    return LineText::Format("%s%s", longer.get(), suffix);
}

rig::UniqueStream OpenDriverFile(const char* path) { return rig::UniqueStream(std::fopen(path, "r")); }

void ReportDriverFile(const char* path, const char* presentLine) {
    // Hosts read the size as a signed 32-bit number: 2 GiB and more show wrapped.
    const int size = static_cast<int>(LowFileSize(path));
    char sizeText[kSizeTextRoom];
    (void)std::snprintf(sizeText, sizeof sizeText, "File Size is %d bytes\n", size);  // 35 characters at most
    ReportLine(presentLine);
    ReportLine(sizeText);
}

bool ProbeDriverFile(const DriverFileLines& file) {
    const LineText path = DriverFilePath(file.suffix);
    const rig::UniqueStream stream = OpenDriverFile(path.c_str());
    if (!stream) {
        const DWORD code = ::GetLastError();
        ReportLine(file.absentLine);
        ReportSystemError(code);
        return false;
    }
    ReportDriverFile(path.c_str(), file.presentLine);
    return true;
}

}  // namespace tessary
