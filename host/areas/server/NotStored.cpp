/*
 * Explains why the server's document did not end up stored as keyinfo.xml, and what the user can
 * do about it. WhyNotStored has Look probe the document and its folder once into a StoreState,
 * then goes down kCauses and words the first cause whose test holds. Tests and wordings read
 * nothing but that state, so the order of the table decides where several causes hold. The probes
 * run after the download and show the disk as it is then; one of them writes a short-lived file
 * into the folder.
 */
#include "NotStored.h"

#include <windows.h>

#include "Encoding.h"
#include "Owners.h"
#include "SystemText.h"
#include "tessary.h"

namespace diag {
namespace {

// What the host sees of the document and its folder.
struct StoreState {
    std::string folder;
    bool folderThere = false;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;  // the document's
    DWORD links = 0;
    // Stays ERROR_SUCCESS when there is no document or a folder has its name, as no opening is
    // tried then; the attributes tell these cases apart.
    DWORD writeError = ERROR_SUCCESS;  // opening it to write, as the module does
    bool taken = false;
    std::size_t size = 0;
    DWORD spaceError = ERROR_SUCCESS;  // writing into the folder after the call, as the module would
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    // A slash at index 2 belongs to a drive's root and is kept: "C:\keyinfo.xml" gives "C:\",
    // because "C:" alone would mean the current folder of that drive. "C:\work\keyinfo.xml" gives
    // "C:\work", and a path without a backslash gives an empty text.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 2 ? 3 : slash);
}

// Whether the folder's disk still takes bytes, by writing a page into a
// file of the host's own there (removed on close): the system's error
// (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL) when it does not.
DWORD SpaceError(const std::string& folder) {
    wchar_t name[MAX_PATH + 1];
    // With 0 as its number the call picks a free name and also creates the file, so from here on
    // there is a file to remove.
    if (::GetTempFileNameW(WideFromUtf8(folder).c_str(), L"tsd", 0, name) == 0) return ::GetLastError();
    const rig::UniqueFileHandle file(::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    // Delete on close works only through an open handle, so when the opening fails the file has to
    // be deleted by name.
    if (!file) {
        // Taken before the deletion, which may overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        ::DeleteFileW(name);
        return error;
    }
    const std::string page(4096, '\0');
    DWORD written = 0;
    if (!::WriteFile(file.get(), page.data(), static_cast<DWORD>(page.size()), &written, nullptr)) return ::GetLastError();
    // Pushes the page out of the cache, so that an error which appears only on the way to the disk
    // is seen here.
    if (!::FlushFileBuffers(file.get())) return ::GetLastError();
    // A write that succeeds but takes fewer bytes than asked is treated as a full disk.
    return written == page.size() ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

StoreState Look(const std::string& documentPath, const TakenDocument& taken) {
    StoreState state;
    state.folder = FolderOf(documentPath);
    const DWORD folder = ::GetFileAttributesW(WideFromUtf8(state.folder).c_str());
    state.folderThere = folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::wstring path = WideFromUtf8(documentPath);
    state.attributes = ::GetFileAttributesW(path.c_str());
    // Only an existing file is opened, and it is opened without being created or emptied, so the
    // probe leaves its content alone. A link is opened as itself and not followed to its target.
    if (state.attributes != INVALID_FILE_ATTRIBUTES && (state.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // Shared for everything, as the module's download shares it: only
        // a holder that denies writing refuses.
        const rig::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        state.writeError = file ? ERROR_SUCCESS : ::GetLastError();
        BY_HANDLE_FILE_INFORMATION info = {};
        // The link count needs the open handle: for a file that cannot be opened it stays 0, and a
        // hard link that is also held is then reported as held.
        if (file && ::GetFileInformationByHandle(file.get(), &info)) state.links = info.nNumberOfLinks;
    }
    state.taken = taken.taken;
    state.size = taken.bytes.size();
    // Skipped when the folder is gone, since the failure would say nothing about space and
    // FolderGone already covers it.
    if (state.folderThere) state.spaceError = SpaceError(state.folder);
    return state;
}

constexpr char kFixFolder[] = "the working folder is not writable: run tessary-diag from a folder you can write to";
constexpr char kFixAgain[] = "ask again; if it recurs, look at the network between here and the server, and at the server";

bool FolderGone(const StoreState& s) { return !s.folderThere; }
bool FolderInTheWay(const StoreState& s) {
    return s.attributes != INVALID_FILE_ATTRIBUTES && (s.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
// Covers both kinds of link: a reparse point shows in the attributes, a hard link only by more
// than one name for the same file.
bool Link(const StoreState& s) {
    return s.attributes != INVALID_FILE_ATTRIBUTES &&
           ((s.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || s.links > 1);
}
bool Held(const StoreState& s) {
    return s.writeError == ERROR_SHARING_VIOLATION || s.writeError == ERROR_LOCK_VIOLATION;
}
bool NotMade(const StoreState& s) { return s.attributes == INVALID_FILE_ATTRIBUTES; }
bool ReadOnly(const StoreState& s) { return s.writeError == ERROR_ACCESS_DENIED || s.writeError == ERROR_WRITE_PROTECT; }
// A document of exactly the largest size counts too, since its size alone cannot show whether more
// was to follow.
bool AtTheCap(const StoreState& s) { return s.taken && s.size >= TESSARY_LARGEST_KEY_DOCUMENT; }
// Other errors of the space probe, such as a folder that refuses new files, do not count as a full
// disk.
bool DiskFull(const StoreState& s) {
    return s.spaceError == ERROR_DISK_FULL || s.spaceError == ERROR_HANDLE_DISK_FULL;
}
// Holds whenever bytes were taken, whatever their number, so its row has to stay behind AtTheCap
// and DiskFull, which explain the same short document more exactly.
bool BrokenOff(const StoreState& s) { return s.taken; }

std::string GoneWhy(const StoreState& s) { return "the working folder " + s.folder + " is gone"; }
std::string FolderWhy(const StoreState&) { return "keyinfo.xml in the working folder is a folder, not a file"; }
std::string LinkWhy(const StoreState&) {
    return "keyinfo.xml in the working folder is a link to another file, and the module does not write through links";
}
std::string HeldWhy(const StoreState&) {
    return "keyinfo.xml is held open by another program, which lets no one else write it";
}
std::string NotMadeWhy(const StoreState&) { return "keyinfo.xml could not be made: the working folder is not writable"; }
std::string ReadOnlyWhy(const StoreState&) { return "keyinfo.xml is read-only, or not writable for this user"; }
std::string CapWhy(const StoreState& s) {
    return "the server's answer is larger than the " + std::to_string(TESSARY_LARGEST_KEY_DOCUMENT) +
           " bytes the module stores; it kept the first " + std::to_string(s.size);
}
std::string DiskFullWhy(const StoreState& s) {
    return "the disk of the working folder " + s.folder + " is full: " + rig::SystemMessage(s.spaceError) +
           " (error " + std::to_string(s.spaceError) + "); the module stored the first " + std::to_string(s.size) +
           " bytes";
}
std::string BrokenOffWhy(const StoreState& s) { return "the download broke off after " + std::to_string(s.size) + " bytes"; }

// The test and the wording get the same state, so a wording can rely on what its test has
// established; DiskFullWhy, for one, has an error to quote.
struct Cause {
    bool (*applies)(const StoreState&);
    std::string (*why)(const StoreState&);
    const char* fix;
};

// In order: the first that applies.
constexpr Cause kCauses[] = {
    {&FolderGone, &GoneWhy, "run tessary-diag from a folder that stays while it runs"},
    {&FolderInTheWay, &FolderWhy, "remove or rename the folder keyinfo.xml, or run tessary-diag from another folder"},
    {&Link, &LinkWhy, "remove the link keyinfo.xml, or run tessary-diag from a folder of its own"},
    {&Held, &HeldWhy, "close the program that holds keyinfo.xml, or run tessary-diag from another folder"},
    {&NotMade, &NotMadeWhy, kFixFolder},
    {&ReadOnly, &ReadOnlyWhy, "make keyinfo.xml writable, or run tessary-diag from a folder you can write to"},
    {&AtTheCap, &CapWhy, "a key server's document is a few kilobytes: look at what answers on the server's port"},
    {&DiskFull, &DiskFullWhy,
     "free space on the disk that holds the working folder, or run tessary-diag from a folder on another disk"},
    {&BrokenOff, &BrokenOffWhy, kFixAgain},
};

}  // namespace

NotStoredCause WhyNotStored(const std::string& documentPath, const TakenDocument& taken) {
    const StoreState state = Look(documentPath, taken);
    for (const Cause& cause : kCauses) {
        if (cause.applies(state)) return {cause.why(state), cause.fix};
    }
    // Reached when no cause applies, for instance when keyinfo.xml exists and can be written, the
    // disk has room and no bytes were taken.
    return {"the document could not be stored as keyinfo.xml in the working folder", kFixFolder};
}

}  // namespace diag
