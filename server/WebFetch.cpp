#include "WebFetch.h"

#include <algorithm>

#include "Owners.h"

namespace tessary {

namespace {

constexpr char kAgent[] = "AutoUpdateAgent";

// Every open goes to the server: never an answer from the cache.
constexpr DWORD kOpenFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
static_assert(kOpenFlags == 0x80000C10, "the four open flags");

}  // namespace

rig::UniqueInternetHandle OpenInternet() {
    return rig::UniqueInternetHandle(::InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
}

bool IsInternetConnected(HINTERNET root) {
    if (root == nullptr) return false;
    DWORD connectionKind = 0;  // written by the system, not needed
    return ::InternetGetConnectedState(&connectionKind, 0) != FALSE;
}

rig::UniqueInternetHandle OpenUrl(HINTERNET root, const char* address) {
    char canonical[kCanonicalAddressSize];
    DWORD length = kCanonicalAddressSize;
    // An address that does not fit leaves the buffer undefined: open nothing.
    if (!::InternetCanonicalizeUrlA(address, canonical, &length, ICU_BROWSER_MODE)) return rig::UniqueInternetHandle();
    return rig::UniqueInternetHandle(::InternetOpenUrlA(root, canonical, nullptr, 0, kOpenFlags, 0));
}

namespace {

// A plain file with one name. Writing through anything else would replace
// the file a link leads to.
bool IsPlainFileOfOneName(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) return false;
    return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && information.nNumberOfLinks == 1;
}

// Opened as it is, a link itself rather than what it leads to, and not yet
// emptied: only the module's own file is emptied, at once, before anything
// is read.
rig::UniqueFileHandle CreateEmptyDocument(const wchar_t* fileName) {
    rig::UniqueFileHandle file(::CreateFileW(fileName, GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file || !IsPlainFileOfOneName(file.get()) || !::SetEndOfFile(file.get())) return rig::UniqueFileHandle();
    return file;
}

}  // namespace

bool DownloadToFile(HINTERNET address, const wchar_t* fileName) {
    const rig::UniqueFileHandle file = CreateEmptyDocument(fileName);
    if (!file) return false;
    char chunk[kTransferChunk];
    DWORD room = kLargestDocument;
    for (;;) {
        DWORD read = 0;
        if (!::InternetReadFile(address, chunk, kTransferChunk, &read)) return false;
        if (read == 0) return true;
        // Beyond the cap the download ends as a failed read does, with what
        // fits kept.
        const DWORD kept = std::min(read, room);
        DWORD written = 0;
        if (!::WriteFile(file.get(), chunk, kept, &written, nullptr) || written != kept || kept != read) return false;
        room -= kept;
    }
}

}  // namespace tessary
