#include "ReportEntries.h"

#include <cstdio>

#include "SystemText.h"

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

void Report(const char* text, const char* tag) { Bound().report(2, text, tag, "1.3"); }

void ReportAndFlush(const char* text, const char* tag) {
    Report(text, tag);
    std::fflush(nullptr);
}

// The module's calls and flags, through the one system-text oracle.
void ReportSystemText(DWORD code) { ReportAndFlush(rig::SystemText(code).c_str()); }

}  // namespace bench
