// The reporting library's entries. One lock serialises every record, so a
// record is written whole and the sink sees one record at a time, whichever
// thread or module sends it. The lock is one that a thread may take again:
// a sink that reports, or calls a module that reports, from inside a record
// has that record taken at once, nested, instead of waiting for itself.
#include <windows.h>

#include <new>
#include <string>

#include "Owners.h"
#include "RecordFormat.h"
#include "vestrial.h"

namespace {

CRITICAL_SECTION recordLock;  // made when the library is loaded
VestrialSink hostSink = nullptr;
void* hostContext = nullptr;
int hostFlags = VESTRIAL_SINK_ONLY;
unsigned long nextSequence = 1;

// Writes `bytes` whole with one WriteFile, so records of concurrent writers
// (other processes appending to the same log) never interleave.
bool WriteAll(HANDLE out, const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE &&
           written == bytes.size();
}

// The VESTRIAL_LOG path, re-read for every record so that a host may point
// it elsewhere between reports; empty when it is not set. Read and opened in
// wide characters, so that a name outside the ANSI code page stays whole.
std::wstring LogPath() {
    wchar_t small[MAX_PATH];
    DWORD length = ::GetEnvironmentVariableW(L"VESTRIAL_LOG", small, MAX_PATH);
    if (length == 0) return {};
    if (length < MAX_PATH) return std::wstring(small, length);
    std::wstring path(length, L'\0');
    length = ::GetEnvironmentVariableW(L"VESTRIAL_LOG", &path[0], length);
    path.resize(length);
    return path;
}

bool AppendToLog(const std::wstring& path, const std::string& bytes) {
    const rig::UniqueFileHandle log(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return log && WriteAll(log.get(), bytes);
}

bool WriteDefault(const VestrialRecord& record, bool logOnly) {
    const std::wstring path = LogPath();
    if (!path.empty()) return AppendToLog(path, vestrial::FormatRecord(record));
    if (logOnly) return true;
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return false;
    return WriteAll(err, vestrial::FormatRecord(record));
}

class RecordLock {
public:
    RecordLock() { ::EnterCriticalSection(&recordLock); }
    ~RecordLock() { ::LeaveCriticalSection(&recordLock); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
};

int Record(int kind, int level, const char* text, const char* tag, const char* version) {
    try {
        RecordLock lock;
        VestrialRecord record{kind, level, text, tag, version, ::GetCurrentThreadId(), nextSequence++};
        // Taken before the sink runs: it may set another sink for the records
        // after this one.
        VestrialSink sink = hostSink;
        void* const context = hostContext;
        if (sink == nullptr) return WriteDefault(record, false) ? 0 : 1;
        // The log first, so that records the sink sends from inside this one
        // follow it there as they follow it in sequence.
        const bool logged = (hostFlags & VESTRIAL_SINK_AND_LOG) == 0 || WriteDefault(record, true);
        const int result = sink(context, &record);
        return result == 0 && logged ? 0 : 1;
    } catch (...) {  // nothing may cross into the reporting module
        return 1;
    }
}

}  // namespace

extern "C" int __cdecl VestrialSetSink(VestrialSink sink, void* context, int flags) {
    RecordLock lock;
    hostSink = sink;
    hostContext = sink != nullptr ? context : nullptr;
    hostFlags = sink != nullptr ? flags : VESTRIAL_SINK_ONLY;
    return 0;
}

extern "C" int __cdecl VestrialBeginSection(void) { return Record(VESTRIAL_RECORD_SECTION, 0, "", "", ""); }

extern "C" int __cdecl VestrialReport(int level, const char* text, const char* tag, const char* version) {
    if (text == nullptr) return 1;
    return Record(VESTRIAL_RECORD_LINE, level, text, tag != nullptr ? tag : "", version != nullptr ? version : "");
}

// cppcheck-suppress constParameter ; the loader's own signature for the entry
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(instance);
        ::InitializeCriticalSection(&recordLock);  // cannot fail on Vista and later
    }
    // Only on FreeLibrary: at the end of the process other threads may still
    // hold it, and the system frees it all anyway.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) ::DeleteCriticalSection(&recordLock);
    return TRUE;
}
