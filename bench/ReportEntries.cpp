#include "ReportEntries.h"

#include <cstdio>

#include "Owners.h"
#include "tessary.h"

namespace bench {
namespace {

using BeginSectionFn = int(__cdecl*)();
using ReportFn = int(__cdecl*)(int, const char*, const char*, const char*);

struct Entries {
    BeginSectionFn beginSection = nullptr;
    ReportFn report = nullptr;
};

const Entries& Bound() {
    static const Entries entries = [] {
        Entries e;
        HMODULE library = ::GetModuleHandleA("vestrial.dll");
        if (library == nullptr) library = ::LoadLibraryA("vestrial.dll");
        e.beginSection = reinterpret_cast<BeginSectionFn>(
            reinterpret_cast<void*>(::GetProcAddress(library, MAKEINTRESOURCEA(7))));
        e.report = reinterpret_cast<ReportFn>(reinterpret_cast<void*>(::GetProcAddress(library, MAKEINTRESOURCEA(8))));
        return e;
    }();
    return entries;
}

}  // namespace

void BeginSection() { Bound().beginSection(); }

// The module's level and version, as tessary.h gives them to hosts.
void Report(const char* text, const char* tag) { Bound().report(TESSARY_REPORT_LEVEL, text, tag, TESSARY_MODULE_VERSION); }

void ReportAndFlush(const char* text, const char* tag) {
    Report(text, tag);
    std::fflush(nullptr);
}

// The module's calls, flags and language, in its order: the text is freed
// after its line is sent (the rig's oracle frees it before it returns the
// text, which would put LocalFree ahead of the line).
void ReportSystemText(DWORD code) {
    constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
    rig::UniqueLocalText text;
    const DWORD length = ::FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                          reinterpret_cast<LPSTR>(text.put()), 0, nullptr);
    ReportAndFlush(length != 0 && text ? text.get() : TESSARY_LINE_UNKNOWN_ERROR);
}

}  // namespace bench
