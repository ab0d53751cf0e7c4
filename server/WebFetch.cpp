#include "WebFetch.h"

#include "Owners.h"

namespace {

constexpr char kAgent[] = "AutoUpdateAgent";

// Every open goes to the server: never an answer from the cache.
constexpr DWORD kOpenFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
static_assert(kOpenFlags == 0x80000C10, "the four open flags");

}  // namespace

UniqueInternetHandle OpenInternet() {
    return UniqueInternetHandle(::InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
}

bool IsInternetConnected(HINTERNET root) {
    if (root == nullptr) return false;
    DWORD connectionKind = 0;  // written by the system, not needed
    return ::InternetGetConnectedState(&connectionKind, 0) != FALSE;
}

UniqueInternetHandle OpenUrl(HINTERNET root, const char* address) {
    char canonical[kCanonicalAddressSize];
    DWORD length = kCanonicalAddressSize;
    // An address that does not fit leaves the buffer undefined: open nothing.
    if (!::InternetCanonicalizeUrlA(address, canonical, &length, ICU_BROWSER_MODE)) return UniqueInternetHandle();
    return UniqueInternetHandle(::InternetOpenUrlA(root, canonical, nullptr, 0, kOpenFlags, 0));
}

bool DownloadToFile(HINTERNET address, const char* fileName) {
    // Emptied at once, before anything is read.
    const UniqueFileHandle file(::CreateFileA(fileName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    char chunk[kTransferChunk];
    for (;;) {
        DWORD read = 0;
        if (!::InternetReadFile(address, chunk, kTransferChunk, &read)) return false;
        if (read == 0) return true;
        DWORD written = 0;
        if (!::WriteFile(file.get(), chunk, read, &written, nullptr) || written != read) return false;
    }
}
