#include "DocumentHold.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "DocumentLock.h"
#include "Encoding.h"
#include "MachineFacts.h"
#include "SystemText.h"

namespace diag {
namespace {

// The mutex's name: the path folded to upper case, hashed (FNV-1a), since
// a name may hold no backslash and only so many characters.
std::wstring HoldName(const std::string& path) {
    std::wstring folded = WideFromUtf8(path);
    if (!folded.empty()) ::CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : folded) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    }
    wchar_t name[64];
    (void)std::swprintf(name, 64, L"Local\\tessary-keyinfo-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

DocumentHold::DocumentHold(const std::string& path)
    : mutex_(::CreateMutexW(nullptr, FALSE, HoldName(path).c_str())) {
    if (!mutex_) return;
    const DWORD waited = ::WaitForSingleObject(mutex_.get(), INFINITE);
    owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

DocumentHold::~DocumentHold() {
    if (owned_) (void)::ReleaseMutex(mutex_.get());
}

TakenDocument TakeDocument(const std::string& path, std::size_t largest) {
    TakenDocument document;
    // Under the module's own lock: no download of another process meanwhile.
    const rig::DocumentLock file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        document.failure = "the document cannot be opened: " + rig::SystemMessage(::GetLastError());
        return document;
    }
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file.file(), &size)) {
        document.failure = "the document cannot be opened: " + rig::SystemMessage(::GetLastError());
        return document;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > largest) {
        document.failure = "the document is " + std::to_string(size.QuadPart) + " bytes, more than the " +
                           std::to_string(largest / (1024 * 1024)) + " MiB the host reads in full";
        return document;
    }
    document.bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    if (!document.bytes.empty() &&
        (!::ReadFile(file.file(), &document.bytes[0], static_cast<DWORD>(document.bytes.size()), &got, nullptr) ||
         got != document.bytes.size())) {
        document.failure = "the document cannot be read: " + rig::SystemMessage(::GetLastError());
        document.bytes.clear();
        return document;
    }
    FILETIME written = {};
    SYSTEMTIME utc;
    if (::GetFileTime(file.file(), nullptr, nullptr, &written) && ::FileTimeToSystemTime(&written, &utc)) {
        document.written = UtcText(utc);
    }
    document.taken = true;
    return document;
}

}  // namespace diag
