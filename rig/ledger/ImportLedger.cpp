/*
 * Counts what a module takes and gives back by putting a counting function in place of each
 * patched import. A take hook calls the system's function first and enters the value through Take
 * only on success. A plain release hook crosses the value out through Release and then calls
 * through. Hooks and queries share the one LedgerState behind `state`, under its lock. The
 * constructors call Open before patchAll, since the hook rows point into that state, and the
 * destructor drops the hook tables before it frees the state.
 */
#include "ImportLedger.h"

#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "HookTable.h"
#include "LastErrorKept.h"
#include "RedirectionSwitches.h"

namespace rig {
namespace {

// Count is the enum's last value, so this is the number of real resources: nine, indexes 0 to 8.
// Used as an index, Count itself would lie past the end of the arrays below.
constexpr std::size_t kKinds = static_cast<std::size_t>(Resource::Count);

struct Entry {
    std::size_t count = 0;  // takes not yet released
    std::size_t bytes = 0;  // heap blocks: their size
};

// For each kind, taken equals released plus liveCount: three fopen calls and one fclose leave
// taken 3, released 1 and liveCount 2. A stray release changes none of the three. The lock covers
// the maps and counters, not the function pointers.
struct LedgerState {
    std::mutex lock;
    // One map per kind, so the same number can be live as a file handle and as a service handle
    // without the two mixing.
    std::map<const void*, Entry> live[kKinds];
    std::size_t liveCount[kKinds] = {};
    std::size_t mostLive[kKinds] = {};
    unsigned long taken[kKinds] = {};
    unsigned long released[kKinds] = {};
    unsigned long stray[kKinds] = {};
    unsigned long redirectionOff = 0;
    unsigned long redirectionRevert = 0;
    // The originals, to call through: those of the last module patched
    // (nothing lies beneath a ledger, so every module's are the system's).
    decltype(&::CreateFileA) createFile = nullptr;
    decltype(&::CreateFileW) createFileWide = nullptr;
    decltype(&::CloseHandle) closeHandle = nullptr;
    decltype(&::RegOpenKeyExA) regOpenKey = nullptr;
    decltype(&::RegCloseKey) regCloseKey = nullptr;
    decltype(&::OpenSCManagerA) openManager = nullptr;
    decltype(&::OpenServiceA) openService = nullptr;
    decltype(&::CloseServiceHandle) closeService = nullptr;
    decltype(&::InternetOpenA) internetOpen = nullptr;
    decltype(&::InternetOpenUrlA) internetOpenUrl = nullptr;
    decltype(&::InternetCloseHandle) internetClose = nullptr;
    decltype(&::LoadLibraryA) loadLibrary = nullptr;
    decltype(&::FreeLibrary) freeLibrary = nullptr;
    decltype(&::GetProcAddress) getProcAddress = nullptr;
    decltype(&::FormatMessageA) formatMessage = nullptr;
    decltype(&::LocalFree) localFree = nullptr;
    FILE*(__cdecl* fopen)(const char*, const char*) = nullptr;
    FILE*(__cdecl* fsopen)(const char*, const char*, int) = nullptr;
    FILE*(__cdecl* wfopen)(const wchar_t*, const wchar_t*) = nullptr;
    int(__cdecl* fclose)(FILE*) = nullptr;
    void*(__cdecl* malloc)(std::size_t) = nullptr;
    void*(__cdecl* calloc)(std::size_t, std::size_t) = nullptr;
    void*(__cdecl* realloc)(void*, std::size_t) = nullptr;
    void(__cdecl* free)(void*) = nullptr;
    RedirectionSwitches redirection;
};

// The hooks are plain functions with no room for an object pointer, so they find the ledger's
// state here. It is set from Open until the destructor, and hooks and queries use it without a
// null check.
LedgerState* state = nullptr;

std::size_t Index(Resource r) { return static_cast<std::size_t>(r); }

// The entries keep the caller's last error: the module reads it right
// after the call the ledger stands in for.
using KeptError = rig::owners::LastErrorKept;

// Entering a new value allocates a map node while the lock is held. If that allocation came back
// through a patched malloc, it would wait on the same lock, which is not recursive.
void Take(Resource r, const void* value, std::size_t bytes = 0) {
    KeptError kept;
    std::lock_guard<std::mutex> guard(state->lock);
    const std::size_t i = Index(r);
    Entry& entry = state->live[i][value];
    ++entry.count;
    entry.bytes = bytes;
    ++state->taken[i];
    if (++state->liveCount[i] > state->mostLive[i]) state->mostLive[i] = state->liveCount[i];
}

// True when `value` was live as `r`.
bool Release(Resource r, const void* value, bool strayCounts = true) {
    KeptError kept;
    std::lock_guard<std::mutex> guard(state->lock);
    const std::size_t i = Index(r);
    auto it = state->live[i].find(value);
    if (it == state->live[i].end()) {
        // An unknown value leaves the other counters alone, so liveCount cannot fall below zero. A
        // caller that will try another kind next passes strayCounts as false, so that the first
        // miss is not counted.
        if (strayCounts) ++state->stray[i];
        return false;
    }
    // The entry goes with its last take: a library loaded twice has one handle with a count of 2,
    // and stays live after one FreeLibrary. Presence in the map therefore means live.
    if (--it->second.count == 0) state->live[i].erase(it);
    --state->liveCount[i];
    ++state->released[i];
    return true;
}

HANDLE WINAPI CountCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                              DWORD flags, HANDLE templ) {
    HANDLE h = state->createFile(name, access, share, security, creation, flags, templ);
    // CreateFile reports failure as INVALID_HANDLE_VALUE, not null, so a null test here would
    // enter failed opens.
    if (h != INVALID_HANDLE_VALUE) Take(Resource::FileHandle, h);
    return h;
}

HANDLE WINAPI CountCreateFileWide(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD creation, DWORD flags, HANDLE templ) {
    HANDLE h = state->createFileWide(name, access, share, security, creation, flags, templ);
    if (h != INVALID_HANDLE_VALUE) Take(Resource::FileHandle, h);
    return h;
}

BOOL WINAPI CountCloseHandle(HANDLE h) {
    // Crossed out before the real close: once closed, the value can be handed out again, and
    // another thread's new take could be crossed out instead. CloseHandle also closes events,
    // threads and the like, which were never entered as files and count as strays of FileHandle.
    Release(Resource::FileHandle, h);
    return state->closeHandle(h);
}

LSTATUS WINAPI CountRegOpenKey(HKEY parent, LPCSTR name, DWORD options, REGSAM access, PHKEY key) {
    const LSTATUS status = state->regOpenKey(parent, name, options, access, key);
    if (status == ERROR_SUCCESS && key != nullptr) Take(Resource::RegistryKey, *key);
    return status;
}

LSTATUS WINAPI CountRegCloseKey(HKEY key) {
    Release(Resource::RegistryKey, key);
    return state->regCloseKey(key);
}

SC_HANDLE WINAPI CountOpenManager(LPCSTR machine, LPCSTR database, DWORD access) {
    SC_HANDLE h = state->openManager(machine, database, access);
    if (h != nullptr) Take(Resource::ServiceHandle, h);
    return h;
}

SC_HANDLE WINAPI CountOpenService(SC_HANDLE manager, LPCSTR name, DWORD access) {
    SC_HANDLE h = state->openService(manager, name, access);
    if (h != nullptr) Take(Resource::ServiceHandle, h);
    return h;
}

BOOL WINAPI CountCloseService(SC_HANDLE h) {
    Release(Resource::ServiceHandle, h);
    return state->closeService(h);
}

HINTERNET WINAPI CountInternetOpen(LPCSTR agent, DWORD access, LPCSTR proxy, LPCSTR bypass, DWORD flags) {
    HINTERNET h = state->internetOpen(agent, access, proxy, bypass, flags);
    if (h != nullptr) Take(Resource::InternetRoot, h);
    return h;
}

HINTERNET WINAPI CountInternetOpenUrl(HINTERNET root, LPCSTR url, LPCSTR headers, DWORD length, DWORD flags,
                                      DWORD_PTR context) {
    HINTERNET h = state->internetOpenUrl(root, url, headers, length, flags, context);
    if (h != nullptr) Take(Resource::InternetHandle, h);
    return h;
}

BOOL WINAPI CountInternetClose(HINTERNET h) {
    // One function closes both kinds, so the value is looked for as an InternetHandle first, with
    // a miss not counted, and then as a root. A value known as neither counts as one stray, under
    // InternetRoot.
    if (!Release(Resource::InternetHandle, h, false)) Release(Resource::InternetRoot, h);
    return state->internetClose(h);
}

BOOL WINAPI CountDisableRedirection(PVOID* old) {
    {
        std::lock_guard<std::mutex> guard(state->lock);
        ++state->redirectionOff;
    }
    return state->redirection.disable(old);
}

BOOL WINAPI CountRevertRedirection(PVOID old) {
    {
        std::lock_guard<std::mutex> guard(state->lock);
        ++state->redirectionRevert;
    }
    return state->redirection.revert(old);
}

HMODULE WINAPI CountLoadLibrary(LPCSTR name) {
    HMODULE h = state->loadLibrary(name);
    if (h != nullptr) Take(Resource::Library, h);
    return h;
}

BOOL WINAPI CountFreeLibrary(HMODULE h) {
    Release(Resource::Library, h);
    return state->freeLibrary(h);
}

FARPROC WINAPI CountGetProcAddress(HMODULE module, LPCSTR name) {
    // The real look-up runs first, and its result goes in together with the store for the real
    // switches and the two counting ones. Those two call through `redirection`, which nothing else
    // here fills.
    return SwapRedirectionSwitch(name, state->getProcAddress(module, name), state->redirection,
                                 {&CountDisableRedirection, &CountRevertRedirection});
}

DWORD WINAPI CountFormatMessage(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPSTR buffer, DWORD size,
                                va_list* arguments) {
    const DWORD length = state->formatMessage(flags, source, id, language, buffer, size, arguments);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // where the system puts the block it allocated. Without the flag the text goes into the
    // caller's own buffer and nothing is taken.
    if (length != 0 && (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        Take(Resource::SystemText, *reinterpret_cast<char**>(buffer));
    }
    return length;
}

HLOCAL WINAPI CountLocalFree(HLOCAL memory) {
    // LocalFree accepts null and frees nothing, so null is no stray. Memory from LocalAlloc was
    // never entered here and does count as one.
    if (memory != nullptr) Release(Resource::SystemText, memory);
    return state->localFree(memory);
}

FILE* __cdecl CountFopen(const char* name, const char* mode) {
    FILE* f = state->fopen(name, mode);
    if (f != nullptr) Take(Resource::Stream, f);
    return f;
}

FILE* __cdecl CountFsopen(const char* name, const char* mode, int share) {
    FILE* f = state->fsopen(name, mode, share);
    if (f != nullptr) Take(Resource::Stream, f);
    return f;
}

FILE* __cdecl CountWfopen(const wchar_t* name, const wchar_t* mode) {
    FILE* f = state->wfopen(name, mode);
    if (f != nullptr) Take(Resource::Stream, f);
    return f;
}

int __cdecl CountFclose(FILE* f) {
    Release(Resource::Stream, f);
    return state->fclose(f);
}

void* __cdecl CountMalloc(std::size_t bytes) {
    void* p = state->malloc(bytes);
    if (p != nullptr) Take(Resource::HeapBlock, p, bytes);
    return p;
}

void* __cdecl CountCalloc(std::size_t n, std::size_t size) {
    void* p = state->calloc(n, size);
    if (p != nullptr) Take(Resource::HeapBlock, p, n * size);
    return p;
}

void* __cdecl CountRealloc(void* old, std::size_t bytes) {
    void* p = state->realloc(old, bytes);
    // A null result for a nonzero size means failure: the old block is still valid and stays
    // entered. Null for size 0 means the old block was freed. On success the old block is released
    // and the new one taken, even at the same address, so growing 10 bytes to 20 adds one to both
    // taken and released and leaves the live count as it was.
    if (p != nullptr || bytes == 0) {
        if (old != nullptr) Release(Resource::HeapBlock, old);
        if (p != nullptr) Take(Resource::HeapBlock, p, bytes);
    }
    return p;
}

void __cdecl CountFree(void* p) {
    if (p != nullptr) Release(Resource::HeapBlock, p);
    state->free(p);
}

constexpr Resource kEvery[] = {Resource::FileHandle,     Resource::RegistryKey, Resource::ServiceHandle,
                               Resource::InternetRoot,   Resource::InternetHandle, Resource::Stream,
                               Resource::Library,        Resource::SystemText,  Resource::HeapBlock};
static_assert(sizeof kEvery / sizeof kEvery[0] == kKinds, "every resource");

// Which imports the ledger stands in for: the resource each takes or
// releases (`also` where one release serves two), and the hook. The
// redirection switches' look-up has no resource of its own (Count).
struct LedgerHook {
    Resource kind;
    Resource also;
    bool release;
    Hook hook;
};

// Needs `state`, because each row carries the address of the pointer in it that receives the
// original. The hook calls through that same pointer, so a row pairing the wrong two would send
// calls to the wrong function.
std::vector<LedgerHook> LedgerHooks() {
    constexpr Resource none = Resource::Count;
    LedgerState& s = *state;
    return {
        {Resource::FileHandle, none, false, {"kernel32.dll", "CreateFileA", &CountCreateFile, &s.createFile}},
        {Resource::FileHandle, none, false,
         {"kernel32.dll", "CreateFileW", &CountCreateFileWide, &s.createFileWide}},
        {Resource::FileHandle, none, true, {"kernel32.dll", "CloseHandle", &CountCloseHandle, &s.closeHandle}},
        {Resource::RegistryKey, none, false, {"advapi32.dll", "RegOpenKeyExA", &CountRegOpenKey, &s.regOpenKey}},
        {Resource::RegistryKey, none, true, {"advapi32.dll", "RegCloseKey", &CountRegCloseKey, &s.regCloseKey}},
        {Resource::ServiceHandle, none, false,
         {"advapi32.dll", "OpenSCManagerA", &CountOpenManager, &s.openManager}},
        {Resource::ServiceHandle, none, false, {"advapi32.dll", "OpenServiceA", &CountOpenService, &s.openService}},
        {Resource::ServiceHandle, none, true,
         {"advapi32.dll", "CloseServiceHandle", &CountCloseService, &s.closeService}},
        {Resource::InternetRoot, none, false, {"wininet.dll", "InternetOpenA", &CountInternetOpen, &s.internetOpen}},
        {Resource::InternetHandle, none, false,
         {"wininet.dll", "InternetOpenUrlA", &CountInternetOpenUrl, &s.internetOpenUrl}},
        {Resource::InternetRoot, Resource::InternetHandle, true,
         {"wininet.dll", "InternetCloseHandle", &CountInternetClose, &s.internetClose}},
        {Resource::Library, none, false, {"kernel32.dll", "LoadLibraryA", &CountLoadLibrary, &s.loadLibrary}},
        {Resource::Library, none, true, {"kernel32.dll", "FreeLibrary", &CountFreeLibrary, &s.freeLibrary}},
        {Resource::SystemText, none, false,
         {"kernel32.dll", "FormatMessageA", &CountFormatMessage, &s.formatMessage}},
        {Resource::SystemText, none, true, {"kernel32.dll", "LocalFree", &CountLocalFree, &s.localFree}},
        {Resource::Stream, none, false, {"msvcrt.dll", "fopen", &CountFopen, &s.fopen}},
        {Resource::Stream, none, false, {"msvcrt.dll", "_fsopen", &CountFsopen, &s.fsopen}},
        {Resource::Stream, none, false, {"msvcrt.dll", "_wfopen", &CountWfopen, &s.wfopen}},
        {Resource::Stream, none, true, {"msvcrt.dll", "fclose", &CountFclose, &s.fclose}},
        {Resource::HeapBlock, none, false, {"msvcrt.dll", "malloc", &CountMalloc, &s.malloc}},
        {Resource::HeapBlock, none, false, {"msvcrt.dll", "calloc", &CountCalloc, &s.calloc}},
        {Resource::HeapBlock, none, false, {"msvcrt.dll", "realloc", &CountRealloc, &s.realloc}},
        {Resource::HeapBlock, none, true, {"msvcrt.dll", "free", &CountFree, &s.free}},
        {none, none, false, {"kernel32.dll", "GetProcAddress", &CountGetProcAddress, &s.getProcAddress}},
    };
}

}  // namespace

const char* ResourceName(Resource resource) {
    // In the enum's order. The assert checks only how many there are, so a reordered enum needs
    // this list reordered too. Count has no name and must not be passed.
    static const char* const names[] = {"FileHandle", "RegistryKey", "ServiceHandle", "InternetRoot", "InternetHandle",
                                        "Stream",     "Library",     "SystemText",    "HeapBlock"};
    static_assert(sizeof names / sizeof names[0] == kKinds, "one name per resource");
    return names[Index(resource)];
}

ImportLedger::ImportLedger(HMODULE module) {
    Open();
    applied_ = patchAll(module,
                        {Resource::FileHandle, Resource::RegistryKey, Resource::ServiceHandle, Resource::InternetRoot,
                         Resource::InternetHandle, Resource::Stream, Resource::Library, Resource::SystemText,
                         Resource::HeapBlock},
                        true);
}

ImportLedger::ImportLedger(HMODULE module, std::initializer_list<Resource> kinds) {
    Open();
    applied_ = patchAll(module, kinds, false);
}

void ImportLedger::Open() {
    // A second ledger would replace the state that the first one's hooks still use, so the process
    // stops here.
    if (state != nullptr) std::abort();  // one ledger at a time
    state = new LedgerState;
}

void ImportLedger::alsoOf(HMODULE other, std::initializer_list<Resource> kinds) {
    // patchAll stands first so that it runs even when an earlier module already failed; with the
    // operands swapped, && would skip the patching.
    applied_ = patchAll(other, kinds, false) && applied_;
}

bool ImportLedger::patchAll(HMODULE module, std::initializer_list<Resource> kinds, bool redirection) {
    // The GetProcAddress row has kind Count and goes by the flag alone. Asking only for
    // InternetHandle still picks InternetCloseHandle through `also`, but not InternetOpenA, so
    // closing a root then counts as a stray InternetRoot.
    auto wanted = [&](const LedgerHook& row) {
        if (row.kind == Resource::Count) return redirection;
        for (Resource k : kinds)
            if (k == row.kind || k == row.also) return true;
        return false;
    };
    std::vector<Hook> hooks;
    for (const LedgerHook& row : LedgerHooks())
        if (wanted(row)) hooks.push_back(row.hook);
    tables_.push_back(std::make_unique<HookTable>(module, hooks));
    const HookTable& table = *tables_.back();
    // Each resource needs one take and its release in place.
    bool takes[kKinds] = {}, releases[kKinds] = {};
    for (const LedgerHook& row : LedgerHooks()) {
        // Rows that were not patched add nothing. The GetProcAddress row is left out, so failing
        // to patch the look-up does not turn the result false.
        if (row.kind == Resource::Count || !table.applied(row.hook.function)) continue;
        for (Resource r : {row.kind, row.also}) {
            if (r == Resource::Count) continue;
            (row.release ? releases : takes)[Index(r)] = true;
        }
    }
    bool applied = true;
    // One patched take is enough: with fopen and fclose patched but not _wfopen, Stream passes;
    // with fopen alone it does not.
    for (Resource r : kinds) applied = applied && takes[Index(r)] && releases[Index(r)];
    return applied;
}

ImportLedger::~ImportLedger() {
    // The tables go before the state, since a hook that ran after the delete would reach through a
    // dangling pointer. Setting `state` to null afterwards lets the next ledger past the check in
    // Open.
    tables_.clear();
    delete state;
    state = nullptr;
}

bool ImportLedger::applied() const { return applied_; }

std::size_t ImportLedger::live(Resource resource) const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->liveCount[Index(resource)];
}

std::size_t ImportLedger::mostLive(Resource resource) const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->mostLive[Index(resource)];
}

std::set<const void*> ImportLedger::liveValues(std::initializer_list<Resource> kinds) const {
    std::lock_guard<std::mutex> guard(state->lock);
    // Distinct values only: a library loaded twice is one here but 2 in live(), and a number live
    // under two kinds also appears once.
    std::set<const void*> values;
    for (Resource r : kinds)
        for (const auto& entry : state->live[Index(r)]) values.insert(entry.first);
    return values;
}

std::size_t ImportLedger::liveHeapBytes() const {
    std::lock_guard<std::mutex> guard(state->lock);
    std::size_t bytes = 0;
    for (const auto& entry : state->live[Index(Resource::HeapBlock)]) bytes += entry.second.bytes;
    return bytes;
}

unsigned long ImportLedger::taken(Resource resource) const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->taken[Index(resource)];
}

unsigned long ImportLedger::released(Resource resource) const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->released[Index(resource)];
}

unsigned long ImportLedger::strayReleases(Resource resource) const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->stray[Index(resource)];
}

unsigned long ImportLedger::redirectionOffCalls() const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->redirectionOff;
}

unsigned long ImportLedger::redirectionRevertCalls() const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->redirectionRevert;
}

std::string ImportLedger::leftOpen() const {
    std::string text;
    for (Resource r : kEvery) {
        // live() takes the lock for each kind in turn, so this method must not hold it. The text
        // is therefore no single snapshot if other threads take or release meanwhile.
        const std::size_t n = live(r);
        if (n == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::string(ResourceName(r)) + ": " + std::to_string(n);
    }
    return text;
}

}  // namespace rig
