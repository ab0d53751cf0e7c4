/*
 * Writes and removes driver files in the driver folders of a Wine prefix, one folder per view,
 * reached by their unix path. ViewExists decides whether a view has a folder at all and
 * DriverFolder which one it is; the write and remove functions go through both. DriverFolders and
 * ScopedDriverFile set up files and folders for as long as they live and undo it on destruction,
 * deleting files before folders because RemoveDirectory takes only empty ones.
 */
#include <cstdlib>
#include <map>

#include "MachineDriverFiles.h"
#include "Owners.h"

namespace rig {
namespace {

std::string PrefixUnixPath() {
    const char* prefix = std::getenv("WINEPREFIX");
    return prefix != nullptr ? prefix : "";
}

// Wine maps drive Z: to the unix root, so /home/a/pfx becomes Z:\home\a\pfx.
std::string WindowsPathOfUnix(const std::string& unix) {
    std::string path = "Z:" + unix;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string PathIn(View view, const std::string& name) { return DriverFolder(view) + "\\" + name; }

bool FolderExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would make a missing
    // path look like a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

rig::UniqueFileHandle Create(View view, const std::string& name) {
    if (!ViewExists(view)) return rig::UniqueFileHandle();
    return rig::UniqueFileHandle(::CreateFileA(PathIn(view, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Files that ScopedDriverFile holds in a folder it made, per view.
std::map<View, int>& FilesInMadeFolders() {
    // A view has an entry only while such a file lives; the entry is erased when its count reaches
    // 0.
    static std::map<View, int> files;
    return files;
}

}  // namespace

const char* const kDriverFileNames[4] = {"QUORVANE.SYS", "QUORVANE64.SYS", "QRVANUSB.SYS", "QVDUSB64.SYS"};

bool HasWow64() {
    static const bool wow64 = [] {
        using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
        const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
        BOOL running = FALSE;
        return isWow64 != nullptr && isWow64(::GetCurrentProcess(), &running) && running;
    }();
    return wow64;
}

bool ViewExists(View view) { return view == View::ThirtyTwoBit || HasWow64(); }

std::string DriverFolder(View view) {
    if (!ViewExists(view)) return {};
    // Only a 32-bit view beside a 64-bit one lives in syswow64; without WOW64 the 32-bit view is
    // system32\drivers.
    const char* folder = view == View::SixtyFourBit || !HasWow64() ? "/drive_c/windows/system32/drivers"
                                                                    : "/drive_c/windows/syswow64/drivers";
    return WindowsPathOfUnix(PrefixUnixPath() + folder);
}

bool WriteDriverFile(View view, const std::string& name, const std::string& bytes) {
    const rig::UniqueFileHandle file = Create(view, name);
    DWORD written = 0;
    // The length is compared as well, so a write that stored only part of the bytes fails.
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool WriteDriverFileOfSize(View view, const std::string& name, ULONGLONG size) {
    const rig::UniqueFileHandle file = Create(view, name);
    if (!file) return false;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get());
}

void RemoveDriverFile(View view, const std::string& name) {
    if (ViewExists(view)) ::DeleteFileA(PathIn(view, name).c_str());
}

DriverFolders::DriverFolders(bool thirtyTwoBitFolder) {
    // Driver files left in the folder would keep RemoveDirectory below from setting it aside, so
    // they go first.
    for (View view : {View::SixtyFourBit, View::ThirtyTwoBit})
        for (const char* name : kDriverFileNames) RemoveDriverFile(view, name);
    if (!HasWow64()) {
        // One view: system32\drivers is always there and never set aside.
        ready_ = thirtyTwoBitFolder;
        return;
    }
    const std::string folder32 = DriverFolder(View::ThirtyTwoBit);
    const bool exists = FolderExists(folder32);
    if (thirtyTwoBitFolder && !exists) {
        // Remembered, so that the destructor takes away only a folder made here.
        madeThirtyTwoBitFolder_ = ::CreateDirectoryA(folder32.c_str(), nullptr) != FALSE;
        ready_ = madeThirtyTwoBitFolder_;
    } else if (!thirtyTwoBitFolder && exists) {
        // An empty folder (an earlier run's) is set aside and made again after.
        restoreThirtyTwoBitFolder_ = ::RemoveDirectoryA(folder32.c_str()) != FALSE;
        ready_ = restoreThirtyTwoBitFolder_;
    }
}

DriverFolders::~DriverFolders() {
    for (const std::string& path : written_) ::DeleteFileA(path.c_str());
    if (madeThirtyTwoBitFolder_) ::RemoveDirectoryA(DriverFolder(View::ThirtyTwoBit).c_str());
    if (restoreThirtyTwoBitFolder_) ::CreateDirectoryA(DriverFolder(View::ThirtyTwoBit).c_str(), nullptr);
}

bool DriverFolders::write(View view, const std::string& name, ULONGLONG size) {
    // A view that does not exist has nothing to write, which counts as success and leaves nothing
    // to delete.
    if (!ViewExists(view)) return true;
    if (!WriteDriverFileOfSize(view, name, size)) return false;
    written_.push_back(PathIn(view, name));
    return true;
}

ScopedDriverFile::ScopedDriverFile(View view, const std::string& name, const std::string& bytes)
    : view_(view), name_(name) {
    if (!ViewExists(view)) return;
    const std::string folder = DriverFolder(view);
    // The file that makes the folder starts the count at 1. For a second one CreateDirectory
    // fails, but the entry is there, so the count becomes 2 and the folder goes when both are
    // gone. A folder that was there before gets no entry and is left standing.
    if (::CreateDirectoryA(folder.c_str(), nullptr) || FilesInMadeFolders().count(view) != 0) ++FilesInMadeFolders()[view];
    made_ = WriteDriverFile(view, name, bytes);
}

ScopedDriverFile::~ScopedDriverFile() {
    RemoveDriverFile(view_, name_);
    // The last file out takes away the folder that one of them made.
    const auto held = FilesInMadeFolders().find(view_);
    if (held != FilesInMadeFolders().end() && --held->second == 0) {
        ::RemoveDirectoryA(DriverFolder(view_).c_str());
        FilesInMadeFolders().erase(held);
    }
}

}  // namespace rig
