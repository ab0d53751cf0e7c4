#include "CallRecord.h"

#include <wininet.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>

#include "ImportPatch.h"
#include "LastErrorKept.h"
#include "RedirectionSwitches.h"
#include "vestrial.h"

namespace bench {
namespace {

struct RecordState {
    std::mutex lock;
    RecordScope scope = RecordScope::Inquiry;
    std::vector<std::string> entries;
    std::map<const void*, std::string> names;  // live handles, by what they were opened for
    PVOID savedRedirection = nullptr;
    bool redirectionSaved = false;
    decltype(&::ExpandEnvironmentStringsA) expand = nullptr;
    decltype(&::GetSystemWindowsDirectoryA) windowsDirectory = nullptr;
    decltype(&::CreateFileA) createFile = nullptr;
    decltype(&::CreateFileW) createFileWide = nullptr;
    decltype(&::GetFileInformationByHandle) fileInformation = nullptr;
    decltype(&::SetEndOfFile) setEndOfFile = nullptr;
    decltype(&::GetFileSize) getFileSize = nullptr;
    decltype(&::WriteFile) writeFile = nullptr;
    decltype(&::CloseHandle) closeHandle = nullptr;
    decltype(&::LoadLibraryA) loadLibrary = nullptr;
    decltype(&::FreeLibrary) freeLibrary = nullptr;
    decltype(&::GetProcAddress) getProcAddress = nullptr;
    decltype(&::FormatMessageA) formatMessage = nullptr;
    decltype(&::LocalFree) localFree = nullptr;
    decltype(&::RegOpenKeyExA) regOpenKey = nullptr;
    decltype(&::RegQueryInfoKeyA) regQueryInfo = nullptr;
    decltype(&::RegEnumKeyExA) regEnumKey = nullptr;
    decltype(&::RegQueryValueExA) regQueryValue = nullptr;
    decltype(&::RegCloseKey) regCloseKey = nullptr;
    decltype(&::OpenSCManagerA) openManager = nullptr;
    decltype(&::OpenServiceA) openService = nullptr;
    decltype(&::QueryServiceStatus) queryStatus = nullptr;
    decltype(&::CloseServiceHandle) closeService = nullptr;
    decltype(&::InternetOpenA) internetOpen = nullptr;
    decltype(&::InternetGetConnectedState) connectedState = nullptr;
    decltype(&::InternetCanonicalizeUrlA) canonicalize = nullptr;
    decltype(&::InternetOpenUrlA) openUrl = nullptr;
    decltype(&::InternetReadFile) readFile = nullptr;
    decltype(&::InternetCloseHandle) internetClose = nullptr;
    FILE*(__cdecl* fopen)(const char*, const char*) = nullptr;
    int(__cdecl* fclose)(FILE*) = nullptr;
    char*(__cdecl* getenv)(const char*) = nullptr;
    int(__cdecl* fflush)(FILE*) = nullptr;
    rig::RedirectionSwitches redirection;
};

RecordState* state = nullptr;

// The entries keep the caller's last error: the code reads it right after
// the call the record stands in for.
using KeptError = rig::owners::LastErrorKept;

void Enter(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): the entries are printf formats
    KeptError kept;
    char entry[1024];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(entry, sizeof entry, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(state->lock);
    state->entries.emplace_back(entry);
}

const char* Text(const char* text) { return text == nullptr ? "(null)" : text; }

void Name(const void* handle, const std::string& name) {
    KeptError kept;
    std::lock_guard<std::mutex> guard(state->lock);
    state->names[handle] = name;
}

// What a handle was opened for; "?" for one opened before the record.
std::string NameOf(const void* handle) {
    KeptError kept;
    if (handle == HKEY_LOCAL_MACHINE) return "HKLM";
    std::lock_guard<std::mutex> guard(state->lock);
    const auto it = state->names.find(handle);
    return it == state->names.end() ? std::string("?") : it->second;
}

std::string Forget(const void* handle) {
    std::string name = NameOf(handle);
    KeptError kept;
    std::lock_guard<std::mutex> guard(state->lock);
    state->names.erase(handle);
    return name;
}

DWORD WINAPI RecordExpand(LPCSTR source, LPSTR out, DWORD size) {
    Enter("ExpandEnvironmentStringsA(%s, room %lu)", Text(source), size);
    return state->expand(source, out, size);
}

UINT WINAPI RecordWindowsDirectory(LPSTR out, UINT size) {
    Enter("GetSystemWindowsDirectoryA(room %u)", size);
    return state->windowsDirectory(out, size);
}

HANDLE WINAPI RecordCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE templ) {
    Enter("CreateFileA(%s, access %08lx, share %lx, security %s, disposition %lu, flags %08lx, template %s)",
          Text(name), access, share, security ? "given" : "none", disposition, flags, templ ? "given" : "none");
    HANDLE h = state->createFile(name, access, share, security, disposition, flags, templ);
    if (h != INVALID_HANDLE_VALUE) Name(h, std::string("file ") + Text(name));
    return h;
}

// A wide name as UTF-8; a full path, so only its last part is entered: two
// runs in different folders give the same record.
std::string LastPart(LPCWSTR name) {
    if (name == nullptr) return "(null)";
    const wchar_t* slash = std::wcsrchr(name, L'\\');
    const wchar_t* last = slash != nullptr ? slash + 1 : name;
    char text[512];
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, last, -1, text, sizeof text, nullptr, nullptr);
    return length > 0 ? std::string(text) : std::string("?");
}

HANDLE WINAPI RecordCreateFileWide(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE templ) {
    const std::string last = LastPart(name);
    Enter("CreateFileW(...\\%s, access %08lx, share %lx, security %s, disposition %lu, flags %08lx, template %s)",
          last.c_str(), access, share, security ? "given" : "none", disposition, flags, templ ? "given" : "none");
    HANDLE h = state->createFileWide(name, access, share, security, disposition, flags, templ);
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

DWORD WINAPI RecordGetFileSize(HANDLE file, LPDWORD high) {
    Enter("GetFileSize(%s, high %s)", NameOf(file).c_str(), high ? "asked" : "not asked");
    return state->getFileSize(file, high);
}

BOOL WINAPI RecordWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    Enter("WriteFile(%s, %lu bytes)", NameOf(file).c_str(), size);
    return state->writeFile(file, data, size, written, overlapped);
}

BOOL WINAPI RecordCloseHandle(HANDLE h) {
    Enter("CloseHandle(%s)", Forget(h).c_str());
    return state->closeHandle(h);
}

BOOL WINAPI RecordDisableRedirection(PVOID* saved) {
    Enter("Wow64DisableWow64FsRedirection");
    const BOOL done = state->redirection.disable(saved);
    if (saved != nullptr) {
        state->savedRedirection = *saved;
        state->redirectionSaved = true;
    }
    return done;
}

BOOL WINAPI RecordRevertRedirection(PVOID saved) {
    Enter("Wow64RevertWow64FsRedirection(%s)", state->redirectionSaved && saved == state->savedRedirection
                                                   ? "what the switch-off saved"
                                                   : "another value");
    return state->redirection.revert(saved);
}

HMODULE WINAPI RecordLoadLibrary(LPCSTR name) {
    Enter("LoadLibraryA(%s)", Text(name));
    HMODULE h = state->loadLibrary(name);
    if (h != nullptr) Name(h, std::string("library ") + Text(name));
    return h;
}

BOOL WINAPI RecordFreeLibrary(HMODULE h) {
    Enter("FreeLibrary(%s)", Forget(h).c_str());
    return state->freeLibrary(h);
}

// Named look-ups only: an entry looked up by ordinal is a binding, not an
// inquiry's step. The redirection switches are handed out recorded.
FARPROC WINAPI RecordGetProcAddress(HMODULE module, LPCSTR name) {
    FARPROC entry = state->getProcAddress(module, name);
    if (HIWORD(reinterpret_cast<UINT_PTR>(name)) == 0) return entry;
    Enter("GetProcAddress(%s, %s)", NameOf(module).c_str(), name);
    return rig::SwapRedirectionSwitch(name, entry, state->redirection,
                                      {&RecordDisableRedirection, &RecordRevertRedirection});
}

DWORD WINAPI RecordFormatMessage(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPSTR buffer, DWORD size,
                                 va_list* arguments) {
    Enter("FormatMessageA(flags %08lx, source %s, id %lu, language %04lx, room %lu, arguments %s)", flags,
          source ? "given" : "none", id, language, size, arguments ? "given" : "none");
    const DWORD length = state->formatMessage(flags, source, id, language, buffer, size, arguments);
    if (length != 0 && (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0)
        Name(*reinterpret_cast<char**>(buffer), "system text");
    return length;
}

HLOCAL WINAPI RecordLocalFree(HLOCAL memory) {
    if (memory != nullptr) Enter("LocalFree(%s)", Forget(memory).c_str());
    return state->localFree(memory);
}

LSTATUS WINAPI RecordRegOpenKey(HKEY parent, LPCSTR name, DWORD options, REGSAM access, PHKEY key) {
    const std::string parentName = NameOf(parent);
    Enter("RegOpenKeyExA(%s, %s, options %lu, access %08lx)", parentName.c_str(), Text(name), options, access);
    const LSTATUS status = state->regOpenKey(parent, name, options, access, key);
    if (status == ERROR_SUCCESS && key != nullptr) Name(*key, parentName + "\\" + Text(name));
    return status;
}

LSTATUS WINAPI RecordRegQueryInfo(HKEY key, LPSTR className, LPDWORD classLength, LPDWORD reserved, LPDWORD subkeys,
                                  LPDWORD subkeyLength, LPDWORD classMax, LPDWORD values, LPDWORD valueNameMax,
                                  LPDWORD valueMax, LPDWORD security, PFILETIME written) {
    Enter("RegQueryInfoKeyA(%s, subkeys %s)", NameOf(key).c_str(), subkeys ? "asked" : "not asked");
    return state->regQueryInfo(key, className, classLength, reserved, subkeys, subkeyLength, classMax, values,
                               valueNameMax, valueMax, security, written);
}

LSTATUS WINAPI RecordRegEnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD length, LPDWORD reserved, LPSTR className,
                                LPDWORD classLength, PFILETIME written) {
    Enter("RegEnumKeyExA(%s, index %lu, room %lu)", NameOf(key).c_str(), index, length ? *length : 0);
    return state->regEnumKey(key, index, name, length, reserved, className, classLength, written);
}

LSTATUS WINAPI RecordRegQueryValue(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    Enter("RegQueryValueExA(%s, %s, data %s, room %lu)", NameOf(key).c_str(), Text(name), data ? "given" : "none",
          size ? *size : 0);
    return state->regQueryValue(key, name, reserved, type, data, size);
}

LSTATUS WINAPI RecordRegCloseKey(HKEY key) {
    Enter("RegCloseKey(%s)", Forget(key).c_str());
    return state->regCloseKey(key);
}

SC_HANDLE WINAPI RecordOpenManager(LPCSTR machine, LPCSTR database, DWORD access) {
    Enter("OpenSCManagerA(%s, %s, access %08lx)", Text(machine), Text(database), access);
    SC_HANDLE h = state->openManager(machine, database, access);
    if (h != nullptr) Name(h, "service manager");
    return h;
}

SC_HANDLE WINAPI RecordOpenService(SC_HANDLE manager, LPCSTR name, DWORD access) {
    Enter("OpenServiceA(%s, %s, access %08lx)", NameOf(manager).c_str(), Text(name), access);
    SC_HANDLE h = state->openService(manager, name, access);
    if (h != nullptr) Name(h, std::string("service ") + Text(name));
    return h;
}

BOOL WINAPI RecordQueryStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    Enter("QueryServiceStatus(%s)", NameOf(service).c_str());
    return state->queryStatus(service, status);
}

BOOL WINAPI RecordCloseService(SC_HANDLE h) {
    Enter("CloseServiceHandle(%s)", Forget(h).c_str());
    return state->closeService(h);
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
    Enter("InternetCanonicalizeUrlA(%s, room %lu, flags %08lx)", Text(url), length ? *length : 0, flags);
    return state->canonicalize(url, out, length, flags);
}

HINTERNET WINAPI RecordOpenUrl(HINTERNET root, LPCSTR url, LPCSTR headers, DWORD length, DWORD flags,
                               DWORD_PTR context) {
    Enter("InternetOpenUrlA(%s, %s, headers %s, %lu, flags %08lx, context %lu)", NameOf(root).c_str(), Text(url),
          Text(headers), length, flags, static_cast<unsigned long>(context));
    HINTERNET h = state->openUrl(root, url, headers, length, flags, context);
    if (h != nullptr) Name(h, std::string("address ") + Text(url));
    return h;
}

BOOL WINAPI RecordReadFile(HINTERNET h, LPVOID data, DWORD size, LPDWORD read) {
    Enter("InternetReadFile(%s, %lu bytes)", NameOf(h).c_str(), size);
    return state->readFile(h, data, size, read);
}

BOOL WINAPI RecordInternetClose(HINTERNET h) {
    Enter("InternetCloseHandle(%s)", Forget(h).c_str());
    return state->internetClose(h);
}

FILE* __cdecl RecordFopen(const char* name, const char* mode) {
    Enter("fopen(%s, %s)", Text(name), Text(mode));
    FILE* f = state->fopen(name, mode);
    if (f != nullptr) Name(f, std::string("stream ") + Text(name));
    return f;
}

int __cdecl RecordFclose(FILE* f) {
    Enter("fclose(%s)", Forget(f).c_str());
    return state->fclose(f);
}

char* __cdecl RecordGetenv(const char* name) {
    Enter("getenv(%s)", Text(name));
    return state->getenv(name);
}

int __cdecl RecordFflush(FILE* f) {
    Enter("fflush(%s)", f == nullptr ? "every stream" : NameOf(f).c_str());
    return state->fflush(f);
}

int __cdecl RecordLine(void* /*context*/, const VestrialRecord* record) {
    if (state->scope != RecordScope::Inquiry) return 0;
    if (record->kind == VESTRIAL_RECORD_SECTION)
        Enter("report: section");
    else
        Enter("report: level %d, tag \"%s\", version \"%s\", \"%s\"", record->level, record->tag, record->version,
              record->text);
    return 0;
}

struct Replacement {
    const char* dll;
    const char* function;
    const void* entry;
    void* RecordState::*original;
    bool web;  // part of the web record too
};

template <class F>
void* RecordState::*Slot(F RecordState::*member) {
    return reinterpret_cast<void* RecordState::*>(member);
}

}  // namespace

struct CallRecord::Patches {
    std::vector<std::unique_ptr<rig::ImportPatch>> patches;
    std::vector<std::string> patched;
};

CallRecord::CallRecord(HMODULE module, RecordScope scope) : patches_(new Patches) {
    if (state != nullptr) std::abort();  // one record at a time
    state = new RecordState;
    state->scope = scope;
    auto entry = [](auto function) { return reinterpret_cast<const void*>(function); };
    const Replacement replacements[] = {
        {"kernel32.dll", "ExpandEnvironmentStringsA", entry(&RecordExpand), Slot(&RecordState::expand), false},
        {"kernel32.dll", "GetSystemWindowsDirectoryA", entry(&RecordWindowsDirectory),
         Slot(&RecordState::windowsDirectory), false},
        {"kernel32.dll", "CreateFileA", entry(&RecordCreateFile), Slot(&RecordState::createFile), true},
        {"kernel32.dll", "CreateFileW", entry(&RecordCreateFileWide), Slot(&RecordState::createFileWide), true},
        {"kernel32.dll", "GetFileInformationByHandle", entry(&RecordFileInformation),
         Slot(&RecordState::fileInformation), true},
        {"kernel32.dll", "SetEndOfFile", entry(&RecordSetEndOfFile), Slot(&RecordState::setEndOfFile), true},
        {"kernel32.dll", "GetFileSize", entry(&RecordGetFileSize), Slot(&RecordState::getFileSize), false},
        {"kernel32.dll", "WriteFile", entry(&RecordWriteFile), Slot(&RecordState::writeFile), true},
        {"kernel32.dll", "CloseHandle", entry(&RecordCloseHandle), Slot(&RecordState::closeHandle), true},
        {"kernel32.dll", "LoadLibraryA", entry(&RecordLoadLibrary), Slot(&RecordState::loadLibrary), false},
        {"kernel32.dll", "FreeLibrary", entry(&RecordFreeLibrary), Slot(&RecordState::freeLibrary), false},
        {"kernel32.dll", "GetProcAddress", entry(&RecordGetProcAddress), Slot(&RecordState::getProcAddress), false},
        {"kernel32.dll", "FormatMessageA", entry(&RecordFormatMessage), Slot(&RecordState::formatMessage), false},
        {"kernel32.dll", "LocalFree", entry(&RecordLocalFree), Slot(&RecordState::localFree), false},
        {"advapi32.dll", "RegOpenKeyExA", entry(&RecordRegOpenKey), Slot(&RecordState::regOpenKey), false},
        {"advapi32.dll", "RegQueryInfoKeyA", entry(&RecordRegQueryInfo), Slot(&RecordState::regQueryInfo), false},
        {"advapi32.dll", "RegEnumKeyExA", entry(&RecordRegEnumKey), Slot(&RecordState::regEnumKey), false},
        {"advapi32.dll", "RegQueryValueExA", entry(&RecordRegQueryValue), Slot(&RecordState::regQueryValue), false},
        {"advapi32.dll", "RegCloseKey", entry(&RecordRegCloseKey), Slot(&RecordState::regCloseKey), false},
        {"advapi32.dll", "OpenSCManagerA", entry(&RecordOpenManager), Slot(&RecordState::openManager), false},
        {"advapi32.dll", "OpenServiceA", entry(&RecordOpenService), Slot(&RecordState::openService), false},
        {"advapi32.dll", "QueryServiceStatus", entry(&RecordQueryStatus), Slot(&RecordState::queryStatus), false},
        {"advapi32.dll", "CloseServiceHandle", entry(&RecordCloseService), Slot(&RecordState::closeService), false},
        {"wininet.dll", "InternetOpenA", entry(&RecordInternetOpen), Slot(&RecordState::internetOpen), true},
        {"wininet.dll", "InternetGetConnectedState", entry(&RecordConnectedState), Slot(&RecordState::connectedState),
         true},
        {"wininet.dll", "InternetCanonicalizeUrlA", entry(&RecordCanonicalize), Slot(&RecordState::canonicalize),
         true},
        {"wininet.dll", "InternetOpenUrlA", entry(&RecordOpenUrl), Slot(&RecordState::openUrl), true},
        {"wininet.dll", "InternetReadFile", entry(&RecordReadFile), Slot(&RecordState::readFile), true},
        {"wininet.dll", "InternetCloseHandle", entry(&RecordInternetClose), Slot(&RecordState::internetClose), true},
        {"msvcrt.dll", "fopen", entry(&RecordFopen), Slot(&RecordState::fopen), false},
        {"msvcrt.dll", "fclose", entry(&RecordFclose), Slot(&RecordState::fclose), false},
        {"msvcrt.dll", "getenv", entry(&RecordGetenv), Slot(&RecordState::getenv), false},
        {"msvcrt.dll", "fflush", entry(&RecordFflush), Slot(&RecordState::fflush), false},
    };
    for (const Replacement& r : replacements) {
        if (scope == RecordScope::WebCalls && !r.web) continue;
        auto patch = std::make_unique<rig::ImportPatch>(module, r.dll, r.function, r.entry);
        if (!patch->applied()) continue;
        state->*r.original = patch->original<void*>();
        patches_->patched.emplace_back(r.function);
        patches_->patches.push_back(std::move(patch));
    }
    VestrialSetSink(&RecordLine, nullptr, VESTRIAL_SINK_ONLY);
}

CallRecord::~CallRecord() {
    VestrialSetSink(nullptr, nullptr, 0);
    delete patches_;  // the patches come out before the originals go
    delete state;
    state = nullptr;
}

const std::vector<std::string>& CallRecord::patched() const { return patches_->patched; }

std::vector<std::string> CallRecord::entries() const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->entries;
}

std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    const std::size_t common = expected.size() < actual.size() ? expected.size() : actual.size();
    for (std::size_t i = 0; i < common; ++i) {
        if (expected[i] != actual[i])
            return "call " + std::to_string(i + 1) + ": export " + expected[i] + "\n      bare   " + actual[i];
    }
    if (expected.size() == actual.size()) return std::string();
    const bool exportLonger = expected.size() > actual.size();
    return "call " + std::to_string(common + 1) + ": " + (exportLonger ? "export " + expected[common] + ", bare nothing"
                                                                       : "bare " + actual[common] + ", export nothing");
}

}  // namespace bench
