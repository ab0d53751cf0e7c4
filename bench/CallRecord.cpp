/*
 * Stands in front of a module's file and WinINet imports and keeps a text log of the calls. A
 * replacement writes its entry, forwards to the original through the pointer kept in RecordState
 * and returns the original's result unchanged. Opens tie the new handle to a description, later
 * calls look it up and closes drop it. The replacements are plain functions, so they share one
 * global state, which must exist before the hooks go in and outlive them.
 */
#include "CallRecord.h"

#include <wininet.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>

#include "LastErrorKept.h"

namespace bench {
namespace {

// The mutex guards the entries and the names. The pointers below are the originals' slots, handed
// to the hook table by address; the replacements forward through them.
struct RecordState {
    std::mutex lock;
    std::vector<std::string> entries;
    std::map<const void*, std::string> names;  // live handles, by what they were opened for
    decltype(&::CreateFileW) createFile = nullptr;
    decltype(&::GetFileInformationByHandle) fileInformation = nullptr;
    decltype(&::SetEndOfFile) setEndOfFile = nullptr;
    decltype(&::WriteFile) writeFile = nullptr;
    decltype(&::CloseHandle) closeHandle = nullptr;
    decltype(&::InternetOpenA) internetOpen = nullptr;
    decltype(&::InternetGetConnectedState) connectedState = nullptr;
    decltype(&::InternetCanonicalizeUrlA) canonicalize = nullptr;
    decltype(&::InternetOpenUrlA) openUrl = nullptr;
    decltype(&::InternetReadFile) readFile = nullptr;
    decltype(&::InternetCloseHandle) internetClose = nullptr;
};

// Null while no CallRecord lives, which is how the constructor detects a second one. The
// replacements use it without a test, so none may run outside that lifetime.
RecordState* state = nullptr;

// The entries keep the caller's last error: the code reads it right after
// the call the record stands in for.
void Enter(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): the entries are printf formats
    // Declared first and so destroyed last: the error is put back after the formatting, the
    // locking and the insertion are all done.
    const rig::owners::LastErrorKept kept;
    // Longer entries are cut at 1023 characters, so two calls that differ only beyond that look
    // the same.
    char entry[1024];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(entry, sizeof entry, format, args);
    va_end(args);
    const std::lock_guard<std::mutex> guard(state->lock);
    state->entries.emplace_back(entry);
}

// Passing a null pointer for %s is undefined, and callers do pass null for proxy, bypass and
// headers.
const char* Text(const char* text) { return text == nullptr ? "(null)" : text; }

void Name(const void* handle, const std::string& name) {
    const rig::owners::LastErrorKept kept;
    const std::lock_guard<std::mutex> guard(state->lock);
    // Assignment replaces an older description, which matters because Windows reuses handle
    // values.
    state->names[handle] = name;
}

// What a handle was opened for ("?": before the record); `forget` drops it.
std::string NameOf(const void* handle, bool forget = false) {
    const rig::owners::LastErrorKept kept;
    const std::lock_guard<std::mutex> guard(state->lock);
    const auto it = state->names.find(handle);
    if (it == state->names.end()) return "?";
    // Copied, not referenced, because the erase below destroys the stored string.
    std::string name = it->second;
    if (forget) state->names.erase(it);
    return name;
}

// A wide name as UTF-8; a full path, so only its last part is entered: two
// runs in different folders give the same record.
std::string LastPart(LPCWSTR name) {
    if (name == nullptr) return "(null)";
    const wchar_t* slash = std::wcsrchr(name, L'\\');
    const wchar_t* last = slash != nullptr ? slash + 1 : name;
    char text[512];
    // The -1 makes the count include the terminator. A name that needs more than 512 bytes makes
    // the call return 0 and is entered as "?".
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, last, -1, text, sizeof text, nullptr, nullptr);
    return length > 0 ? std::string(text) : std::string("?");
}

HANDLE WINAPI RecordCreateFileWide(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE templ) {
    const std::string last = LastPart(name);
    // Entered before the call is made, so a failed open also appears in the record.
    Enter("CreateFileW(...\\%s, access %08lx, share %lx, security %s, disposition %lu, flags %08lx, template %s)",
          last.c_str(), access, share, security ? "given" : "none", disposition, flags, templ ? "given" : "none");
    HANDLE h = state->createFile(name, access, share, security, disposition, flags, templ);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null as the WinINet opens do. Name
    // keeps the last error, which matters on success too: OPEN_ALWAYS sets ERROR_ALREADY_EXISTS
    // when the file was there.
    if (h != INVALID_HANDLE_VALUE) Name(h, "file " + last);
    return h;
}

BOOL WINAPI RecordFileInformation(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    Enter("GetFileInformationByHandle(%s)", NameOf(file).c_str());
    return state->fileInformation(file, information);
}

BOOL WINAPI RecordSetEndOfFile(HANDLE file) {
    Enter("SetEndOfFile(%s)", NameOf(file).c_str());
    return state->setEndOfFile(file);
}

BOOL WINAPI RecordWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    Enter("WriteFile(%s, %lu bytes)", NameOf(file).c_str(), size);
    return state->writeFile(file, data, size, written, overlapped);
}

BOOL WINAPI RecordCloseHandle(HANDLE h) {
    // The name is dropped before the real close. Once closed, the value may be given to a handle
    // opened on another thread, and a later erase would take that one's name.
    Enter("CloseHandle(%s)", NameOf(h, true).c_str());
    return state->closeHandle(h);
}

HINTERNET WINAPI RecordInternetOpen(LPCSTR agent, DWORD access, LPCSTR proxy, LPCSTR bypass, DWORD flags) {
    Enter("InternetOpenA(%s, access %lu, proxy %s, bypass %s, flags %08lx)", Text(agent), access, Text(proxy),
          Text(bypass), flags);
    HINTERNET h = state->internetOpen(agent, access, proxy, bypass, flags);
    if (h != nullptr) Name(h, "internet root");
    return h;
}

BOOL WINAPI RecordConnectedState(LPDWORD kind, DWORD reserved) {
    Enter("InternetGetConnectedState(kind %s, %lu)", kind ? "asked" : "not asked", reserved);
    return state->connectedState(kind, reserved);
}

BOOL WINAPI RecordCanonicalize(LPCSTR url, LPSTR out, LPDWORD length, DWORD flags) {
    // The room is read before forwarding, because the call overwrites it with the length of the
    // result.
    Enter("InternetCanonicalizeUrlA(%s, room %lu, flags %08lx)", Text(url), length ? *length : 0, flags);
    return state->canonicalize(url, out, length, flags);
}

HINTERNET WINAPI RecordOpenUrl(HINTERNET root, LPCSTR url, LPCSTR headers, DWORD length, DWORD flags,
                               DWORD_PTR context) {
    // The context is pointer-sized, so it is narrowed to match %lu on 64-bit builds.
    Enter("InternetOpenUrlA(%s, %s, headers %s, %lu, flags %08lx, context %lu)", NameOf(root).c_str(), Text(url),
          Text(headers), length, flags, static_cast<unsigned long>(context));
    HINTERNET h = state->openUrl(root, url, headers, length, flags, context);
    if (h != nullptr) Name(h, std::string("address ") + Text(url));
    return h;
}

BOOL WINAPI RecordReadFile(HINTERNET h, LPVOID data, DWORD size, LPDWORD read) {
    // The size is the room offered, not the bytes received, which are unknown until the call
    // returns.
    Enter("InternetReadFile(%s, %lu bytes)", NameOf(h).c_str(), size);
    return state->readFile(h, data, size, read);
}

BOOL WINAPI RecordInternetClose(HINTERNET h) {
    Enter("InternetCloseHandle(%s)", NameOf(h, true).c_str());
    return state->internetClose(h);
}

}  // namespace

CallRecord::CallRecord(HMODULE module) {
    if (state != nullptr) std::abort();  // one record at a time
    // Set before the hook table is built, since a replacement may be called as soon as its hook is
    // in place.
    state = new RecordState;
    RecordState& s = *state;
    // A row names the DLL and the import, then gives the replacement and the slot for the
    // original. The slot's type must match the replacement's signature.
    hooks_ = std::make_unique<rig::HookTable>(
        module, std::initializer_list<rig::Hook>{{"kernel32.dll", "CreateFileW", &RecordCreateFileWide, &s.createFile},
                 {"kernel32.dll", "GetFileInformationByHandle", &RecordFileInformation, &s.fileInformation},
                 {"kernel32.dll", "SetEndOfFile", &RecordSetEndOfFile, &s.setEndOfFile},
                 {"kernel32.dll", "WriteFile", &RecordWriteFile, &s.writeFile},
                 {"kernel32.dll", "CloseHandle", &RecordCloseHandle, &s.closeHandle},
                 {"wininet.dll", "InternetOpenA", &RecordInternetOpen, &s.internetOpen},
                 {"wininet.dll", "InternetGetConnectedState", &RecordConnectedState, &s.connectedState},
                 {"wininet.dll", "InternetCanonicalizeUrlA", &RecordCanonicalize, &s.canonicalize},
                 {"wininet.dll", "InternetOpenUrlA", &RecordOpenUrl, &s.openUrl},
                 {"wininet.dll", "InternetReadFile", &RecordReadFile, &s.readFile},
                 {"wininet.dll", "InternetCloseHandle", &RecordInternetClose, &s.internetClose}});
}

CallRecord::~CallRecord() {
    hooks_.reset();  // the hooks come out before the originals go
    delete state;
    // Back to null, so that another CallRecord can be made afterwards.
    state = nullptr;
}

// Returns a copy made under the lock, so the caller's list stays as it is while hooked calls go on
// adding entries.
std::vector<std::string> CallRecord::entries() const {
    const std::lock_guard<std::mutex> guard(state->lock);
    return state->entries;
}

std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    // Runs to the end of the longer list, with "nothing" for an entry the shorter one lacks.
    // Expected A, B against actual A parts at call 2, with export B and bare nothing.
    for (std::size_t i = 0; i < expected.size() || i < actual.size(); ++i) {
        const std::string e = i < expected.size() ? expected[i] : "nothing", a = i < actual.size() ? actual[i] : "nothing";
        if (e != a) return "call " + std::to_string(i + 1) + ": export " + e + "\n      bare   " + a;
    }
    return std::string();
}

}  // namespace bench
