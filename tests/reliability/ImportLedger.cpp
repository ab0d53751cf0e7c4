/*
 * Swaps a module's imported functions for counting replacements, which call the original and note
 * the outcome in one process-wide LedgerState. Functions that open or allocate go through Take
 * once the original has succeeded, and those that close or free cross the value out, so what stays
 * in the live maps is what is still held. The constructor creates the state and then stores the
 * originals patch by patch; the destructor drops the patches before the state. The two redirection
 * functions are reached through the GetProcAddress replacement instead. A mutex in the state
 * guards the maps and counters.
 */
#include "ImportLedger.h"

#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace reliability {
namespace {

// Count stands last in the enum, so its value is the number of kinds before it; a kind added ahead
// of it resizes the arrays below.
constexpr std::size_t kKinds = static_cast<std::size_t>(Resource::Count);

struct LedgerState {
    std::mutex lock;
    // One map per kind, because the same numeric value could be live as two kinds at once, such as
    // a file handle and a registry key.
    std::map<const void*, std::size_t> live[kKinds];  // value -> bytes (heap) or 1
    // Only goes up: Release leaves it alone.
    unsigned long taken[kKinds] = {};
    unsigned long redirectionOff = 0;
    unsigned long redirectionRevert = 0;
    // The originals, to call through.
    decltype(&::CreateFileA) createFile = nullptr;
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
    int(__cdecl* fclose)(FILE*) = nullptr;
    void*(__cdecl* malloc)(std::size_t) = nullptr;
    void*(__cdecl* calloc)(std::size_t, std::size_t) = nullptr;
    void*(__cdecl* realloc)(void*, std::size_t) = nullptr;
    void(__cdecl* free)(void*) = nullptr;
    // These two stay null until the module looks the functions up; CountGetProcAddress sets each
    // one before it hands out the wrapper that calls it.
    BOOL(WINAPI* disableRedirection)(PVOID*) = nullptr;
    BOOL(WINAPI* revertRedirection)(PVOID) = nullptr;
};

// A replacement must have the exact signature of the function it stands in for, which leaves no
// room for a context argument, so they all find the ledger through this global.
LedgerState* state = nullptr;

std::size_t Index(Resource r) { return static_cast<std::size_t>(r); }

// Needs a value the original really returned, so callers test for failure first. The count in
// `taken` rises with each call, while the map holds one entry per distinct value.
void Take(Resource r, const void* value, std::size_t bytes = 1) {
    std::lock_guard<std::mutex> guard(state->lock);
    state->live[Index(r)][value] = bytes;
    ++state->taken[Index(r)];
}

// True when `value` was live as `r`.
bool Release(Resource r, const void* value) {
    // The mutex is not recursive: neither Take nor Release may be called with it already held.
    std::lock_guard<std::mutex> guard(state->lock);
    return state->live[Index(r)].erase(value) != 0;
}

HANDLE WINAPI CountCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                              DWORD flags, HANDLE templ) {
    HANDLE h = state->createFile(name, access, share, security, creation, flags, templ);
    // Locking and inserting into the map can change the thread's last error, so it is saved here
    // and put back before the module can read it.
    const DWORD error = ::GetLastError();
    // CreateFileA fails with INVALID_HANDLE_VALUE, not null as the service and library functions
    // do.
    if (h != INVALID_HANDLE_VALUE) Take(Resource::FileHandle, h);
    ::SetLastError(error);
    return h;
}

BOOL WINAPI CountCloseHandle(HANDLE h) {
    // Crossed out before the real close: once closed, the same value may be given to another
    // thread's open, and a later Release would erase that new entry. CloseHandle also takes
    // handles that were not entered here, such as events; for those Release finds nothing and the
    // call still goes through.
    Release(Resource::FileHandle, h);
    return state->closeHandle(h);
}

LSTATUS WINAPI CountRegOpenKey(HKEY parent, LPCSTR name, DWORD options, REGSAM access, PHKEY key) {
    const LSTATUS status = state->regOpenKey(parent, name, options, access, key);
    // The outcome is the returned status, and the key is only meaningful on ERROR_SUCCESS, so it
    // is not read otherwise.
    if (status == ERROR_SUCCESS && key != nullptr) Take(Resource::RegistryKey, *key);
    return status;
}

LSTATUS WINAPI CountRegCloseKey(HKEY key) {
    Release(Resource::RegistryKey, key);
    return state->regCloseKey(key);
}

SC_HANDLE WINAPI CountOpenManager(LPCSTR machine, LPCSTR database, DWORD access) {
    SC_HANDLE h = state->openManager(machine, database, access);
    const DWORD error = ::GetLastError();
    if (h != nullptr) Take(Resource::ServiceHandle, h);
    ::SetLastError(error);
    return h;
}

SC_HANDLE WINAPI CountOpenService(SC_HANDLE manager, LPCSTR name, DWORD access) {
    SC_HANDLE h = state->openService(manager, name, access);
    const DWORD error = ::GetLastError();
    // Managers and services are entered under one kind, because CloseServiceHandle closes both and
    // could not tell which it was given.
    if (h != nullptr) Take(Resource::ServiceHandle, h);
    ::SetLastError(error);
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
    const DWORD error = ::GetLastError();
    if (h != nullptr) Take(Resource::InternetHandle, h);
    ::SetLastError(error);
    return h;
}

BOOL WINAPI CountInternetClose(HINTERNET h) {
    // One function closes both kinds, so the value is looked for among the opened URLs first and
    // among the roots only when it was not there.
    if (!Release(Resource::InternetHandle, h)) Release(Resource::InternetRoot, h);
    return state->internetClose(h);
}

BOOL WINAPI CountDisableRedirection(PVOID* old) {
    {
        // The inner block lets go of the lock before the original is called. The call is counted
        // whether or not the switch succeeds.
        std::lock_guard<std::mutex> guard(state->lock);
        ++state->redirectionOff;
    }
    return state->disableRedirection(old);
}

BOOL WINAPI CountRevertRedirection(PVOID old) {
    {
        std::lock_guard<std::mutex> guard(state->lock);
        ++state->redirectionRevert;
    }
    return state->revertRedirection(old);
}

HMODULE WINAPI CountLoadLibrary(LPCSTR name) {
    HMODULE h = state->loadLibrary(name);
    const DWORD error = ::GetLastError();
    if (h != nullptr) Take(Resource::Library, h);
    ::SetLastError(error);
    return h;
}

BOOL WINAPI CountFreeLibrary(HMODULE h) {
    // Loads of one library share a handle: cross out one of them.
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->live[Index(Resource::Library)].erase(h);
    }
    return state->freeLibrary(h);
}

FARPROC WINAPI CountGetProcAddress(HMODULE module, LPCSTR name) {
    FARPROC entry = state->getProcAddress(module, name);
    // A name whose high word is zero is an ordinal, not a string, and comparing it as text would
    // read from an invalid address. Failed lookups and ordinals are passed back untouched.
    if (entry == nullptr || HIWORD(reinterpret_cast<UINT_PTR>(name)) == 0) return entry;
    if (std::strcmp(name, "Wow64DisableWow64FsRedirection") == 0) {
        // The real entry is stored before the wrapper is returned, since the wrapper calls through
        // it. The wrapper also uses `state`, so it may be called only while the ledger lives.
        state->disableRedirection = reinterpret_cast<BOOL(WINAPI*)(PVOID*)>(reinterpret_cast<void*>(entry));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&CountDisableRedirection));
    }
    if (std::strcmp(name, "Wow64RevertWow64FsRedirection") == 0) {
        state->revertRedirection = reinterpret_cast<BOOL(WINAPI*)(PVOID)>(reinterpret_cast<void*>(entry));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&CountRevertRedirection));
    }
    return entry;
}

DWORD WINAPI CountFormatMessage(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPSTR buffer, DWORD size,
                                va_list* arguments) {
    const DWORD length = state->formatMessage(flags, source, id, language, buffer, size, arguments);
    const DWORD error = ::GetLastError();
    // Without the ALLOCATE_BUFFER flag the text goes into the caller's own buffer and there is
    // nothing to free; a length of zero means failure.
    if (length != 0 && (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        // With that flag `buffer` is really the address of a pointer, which the system has filled
        // with the block it allocated. That block, not `buffer`, is what LocalFree later receives.
        Take(Resource::SystemText, *reinterpret_cast<char**>(buffer));
    }
    ::SetLastError(error);
    return length;
}

HLOCAL WINAPI CountLocalFree(HLOCAL memory) {
    Release(Resource::SystemText, memory);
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

int __cdecl CountFclose(FILE* f) {
    Release(Resource::Stream, f);
    return state->fclose(f);
}

void* __cdecl CountMalloc(std::size_t bytes) {
    void* p = state->malloc(bytes);
    // The size entered is the one asked for, without what the allocator adds. malloc(0) may return
    // a block, which is then live with 0 bytes.
    if (p != nullptr) Take(Resource::HeapBlock, p, bytes);
    return p;
}

void* __cdecl CountCalloc(std::size_t n, std::size_t size) {
    void* p = state->calloc(n, size);
    // The product cannot have wrapped here, as calloc returns null when n * size overflows.
    if (p != nullptr) Take(Resource::HeapBlock, p, n * size);
    return p;
}

void* __cdecl CountRealloc(void* old, std::size_t bytes) {
    void* p = state->realloc(old, bytes);
    // A null result with a nonzero size is a failure that leaves the old block valid, so its entry
    // stays. With size 0 the old block has been freed and null is the normal result. Growing a
    // block from 10 to 50 bytes replaces its entry of 10 with one of 50, even at the same address,
    // and adds one to `taken`.
    if (p != nullptr || bytes == 0) {
        if (old != nullptr) Release(Resource::HeapBlock, old);
        if (p != nullptr) Take(Resource::HeapBlock, p, bytes);
    }
    return p;
}

void __cdecl CountFree(void* p) {
    // free(nullptr) is allowed and null is never entered, so the lookup is skipped.
    if (p != nullptr) Release(Resource::HeapBlock, p);
    state->free(p);
}

}  // namespace

const char* ResourceName(Resource resource) {
    static const char* const names[] = {"FileHandle", "RegistryKey", "ServiceHandle", "InternetRoot", "InternetHandle",
                                        "Stream",     "Library",     "SystemText",    "HeapBlock"};
    // Checks the number of names only; their order must be kept the same as the enum's by hand.
    static_assert(sizeof names / sizeof names[0] == kKinds, "one name per resource");
    return names[Index(resource)];
}

ImportLedger::ImportLedger(HMODULE module) {
    // The replacements share the one `state`, so a second ledger would overwrite the originals and
    // counts of the first.
    if (state != nullptr) std::abort();  // one ledger at a time
    state = new LedgerState;
    // Keeps a patch only if it was applied. Otherwise the original stays null, which does no harm
    // because the module was not pointed at that replacement.
    auto patch = [&](const char* dll, const char* function, const void* replacement, auto& original) {
        auto p = std::make_unique<testing_support::ImportPatch>(module, dll, function, replacement);
        if (p->applied()) {
            // `original` is a reference, so the reference is stripped to get the plain function
            // pointer type to ask for.
            original = p->original<std::remove_reference_t<decltype(original)>>();
            patches_.push_back(std::move(p));
        }
    };
    patch("kernel32.dll", "CreateFileA", reinterpret_cast<const void*>(&CountCreateFile), state->createFile);
    patch("kernel32.dll", "CloseHandle", reinterpret_cast<const void*>(&CountCloseHandle), state->closeHandle);
    patch("advapi32.dll", "RegOpenKeyExA", reinterpret_cast<const void*>(&CountRegOpenKey), state->regOpenKey);
    patch("advapi32.dll", "RegCloseKey", reinterpret_cast<const void*>(&CountRegCloseKey), state->regCloseKey);
    patch("advapi32.dll", "OpenSCManagerA", reinterpret_cast<const void*>(&CountOpenManager), state->openManager);
    patch("advapi32.dll", "OpenServiceA", reinterpret_cast<const void*>(&CountOpenService), state->openService);
    patch("advapi32.dll", "CloseServiceHandle", reinterpret_cast<const void*>(&CountCloseService),
          state->closeService);
    patch("wininet.dll", "InternetOpenA", reinterpret_cast<const void*>(&CountInternetOpen), state->internetOpen);
    patch("wininet.dll", "InternetOpenUrlA", reinterpret_cast<const void*>(&CountInternetOpenUrl),
          state->internetOpenUrl);
    patch("wininet.dll", "InternetCloseHandle", reinterpret_cast<const void*>(&CountInternetClose),
          state->internetClose);
    patch("kernel32.dll", "LoadLibraryA", reinterpret_cast<const void*>(&CountLoadLibrary), state->loadLibrary);
    patch("kernel32.dll", "FreeLibrary", reinterpret_cast<const void*>(&CountFreeLibrary), state->freeLibrary);
    patch("kernel32.dll", "GetProcAddress", reinterpret_cast<const void*>(&CountGetProcAddress),
          state->getProcAddress);
    patch("kernel32.dll", "FormatMessageA", reinterpret_cast<const void*>(&CountFormatMessage), state->formatMessage);
    patch("kernel32.dll", "LocalFree", reinterpret_cast<const void*>(&CountLocalFree), state->localFree);
    // The C runtime functions are matched under this DLL name, so a module that imports them from
    // another runtime would not have them counted.
    patch("msvcrt.dll", "fopen", reinterpret_cast<const void*>(&CountFopen), state->fopen);
    patch("msvcrt.dll", "_fsopen", reinterpret_cast<const void*>(&CountFsopen), state->fsopen);
    patch("msvcrt.dll", "fclose", reinterpret_cast<const void*>(&CountFclose), state->fclose);
    patch("msvcrt.dll", "malloc", reinterpret_cast<const void*>(&CountMalloc), state->malloc);
    patch("msvcrt.dll", "calloc", reinterpret_cast<const void*>(&CountCalloc), state->calloc);
    patch("msvcrt.dll", "realloc", reinterpret_cast<const void*>(&CountRealloc), state->realloc);
    patch("msvcrt.dll", "free", reinterpret_cast<const void*>(&CountFree), state->free);
}

ImportLedger::~ImportLedger() {
    // The patches go while the state still exists, because the replacements use `state` without
    // testing it for null.
    patches_.clear();
    delete state;
    state = nullptr;
}

std::size_t ImportLedger::live(Resource resource) const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->live[Index(resource)].size();
}

std::size_t ImportLedger::liveHeapBytes() const {
    std::lock_guard<std::mutex> guard(state->lock);
    std::size_t bytes = 0;
    // For heap blocks the mapped value is the size: after malloc(100) and calloc(4, 8) the sum is
    // 132.
    for (const auto& entry : state->live[Index(Resource::HeapBlock)]) bytes += entry.second;
    return bytes;
}

unsigned long ImportLedger::taken(Resource resource) const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->taken[Index(resource)];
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
    for (std::size_t i = 0; i < kKinds; ++i) {
        const auto r = static_cast<Resource>(i);
        // live() takes the lock for each kind in turn, so it must not be held here, and the text
        // is one consistent picture only while the module is idle.
        const std::size_t n = live(r);
        if (n == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::string(ResourceName(r)) + ": " + std::to_string(n);
    }
    return text;
}

}  // namespace reliability
