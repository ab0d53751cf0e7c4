#include "ReportEntries.h"

#include <cstdio>

#include "Owners.h"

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

void ReportSystemText(DWORD code) {
    UniqueLocalText text;
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                                          0x400, reinterpret_cast<char*>(text.put()), 0, nullptr);
    ReportAndFlush(length != 0 ? text.get() : "\nUnknown Error");
}

}  // namespace bench
