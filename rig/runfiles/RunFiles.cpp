#include "RunFiles.h"

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace rig {
namespace {

constexpr wchar_t kPrefix[] = L"tessary-";
constexpr wchar_t kSuffix[] = L".tmp";
constexpr std::size_t kStartDigits = 16;

unsigned long long FromFiletime(const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A process's creation time; 0 when the system does not give it.
unsigned long long CreationTime(HANDLE process) {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return FromFiletime(created);
}

std::wstring WithSeparator(const std::wstring& folder) {
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder;
    return folder + L'\\';
}

// The next name of this run's of `kind` in `folder`; each call a new one.
std::wstring NextName(const std::wstring& folder, const wchar_t* kind) {
    static std::atomic<unsigned> counter{0};
    const RunMark mark = ThisRun();
    wchar_t tail[96];
    std::swprintf(tail, sizeof tail / sizeof tail[0], L"-%lu-%016llX-%u", mark.processId, mark.started,
                  counter.fetch_add(1));
    return WithSeparator(folder) + kPrefix + kind + tail + kSuffix;
}

// Reads the decimal or hexadecimal number that `text` holds whole.
bool WholeNumber(const std::wstring& text, int base, unsigned long long& value) {
    if (text.empty()) return false;
    for (const wchar_t c : text) {
        if (base == 10 ? !std::iswdigit(c) : !std::iswxdigit(c)) return false;
    }
    wchar_t* end = nullptr;
    value = std::wcstoull(text.c_str(), &end, base);
    return end != nullptr && *end == L'\0';
}

// The name's fields between the prefix and the suffix, split at '-'.
std::vector<std::wstring> Fields(const std::wstring& name) {
    std::vector<std::wstring> fields;
    const std::size_t prefix = std::wcslen(kPrefix);
    const std::size_t suffix = std::wcslen(kSuffix);
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kPrefix) != 0 ||
        _wcsicmp(name.c_str() + name.size() - suffix, kSuffix) != 0) {
        return fields;
    }
    const std::wstring middle = name.substr(prefix, name.size() - prefix - suffix);
    std::size_t from = 0;
    for (std::size_t dash = middle.find(L'-'); dash != std::wstring::npos; dash = middle.find(L'-', from)) {
        fields.push_back(middle.substr(from, dash - from));
        from = dash + 1;
    }
    fields.push_back(middle.substr(from));
    return fields;
}

void RemoveFolderOfFiles(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const UniqueFindHandle search(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (search) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::DeleteFileW((folder + L'\\' + found.cFileName).c_str());
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    ::RemoveDirectoryW(folder.c_str());
}

// Removes from `folder` the files and folders of the runs `whose` picks.
void RemoveRunsFiles(const std::wstring& folder, bool (*whose)(const RunMark&)) {
    const std::wstring base = WithSeparator(folder);
    WIN32_FIND_DATAW found;
    const UniqueFindHandle search(::FindFirstFileW((base + kPrefix + L"*" + kSuffix).c_str(), &found));
    if (!search) return;
    do {
        const std::optional<RunMark> mark = RunMarkOf(found.cFileName);
        if (!mark || !whose(*mark)) continue;
        const std::wstring path = base + found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            RemoveFolderOfFiles(path);
        } else {
            ::DeleteFileW(path.c_str());
        }
    } while (::FindNextFileW(search.get(), &found));
}

bool Dead(const RunMark& mark) { return !RunAlive(mark); }

bool Own(const RunMark& mark) {
    const RunMark self = ThisRun();
    return mark.processId == self.processId && mark.started == self.started;
}

}  // namespace

RunMark ThisRun() {
    static const RunMark mark{::GetCurrentProcessId(), CreationTime(::GetCurrentProcess())};
    return mark;
}

std::optional<RunMark> RunMarkOf(const std::wstring& name) {
    const std::vector<std::wstring> fields = Fields(name);
    if (fields.size() != 4 || fields[0].empty() || fields[2].size() != kStartDigits) return std::nullopt;
    for (const wchar_t c : fields[0]) {
        if (!std::iswlower(c)) return std::nullopt;
    }
    unsigned long long processId = 0;
    unsigned long long started = 0;
    unsigned long long sequence = 0;
    if (!WholeNumber(fields[1], 10, processId) || processId > 0xFFFFFFFFULL || !WholeNumber(fields[2], 16, started) ||
        !WholeNumber(fields[3], 10, sequence)) {
        return std::nullopt;
    }
    return RunMark{static_cast<unsigned long>(processId), started};
}

bool RunAlive(const RunMark& mark) {
    const RunMark self = ThisRun();
    if (mark.processId == self.processId) return mark.started == self.started;
    const UniqueKernelHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, mark.processId));
    // No such process: the system says so with an invalid parameter.
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    // The id is another process's now.
    if (CreationTime(process.get()) != mark.started) return false;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

UniqueFileHandle MakeRunFile(const std::wstring& folder, const wchar_t* kind, std::wstring& path) {
    for (;;) {
        path = NextName(folder, kind);
        UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // A name left by an earlier process of this id and start: the next.
        if (file || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
}

std::wstring MakeRunFolder(const std::wstring& folder, const wchar_t* kind) {
    for (;;) {
        const std::wstring path = NextName(folder, kind);
        if (::CreateDirectoryW(path.c_str(), nullptr)) return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
}

void RemoveDeadRunsFiles(const std::wstring& folder) { RemoveRunsFiles(folder, &Dead); }

void RemoveThisRunsFiles(const std::wstring& folder) { RemoveRunsFiles(folder, &Own); }

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return {};
    return std::wstring(folder, length);
}

}  // namespace rig
