#include "ReportChannel.h"

#include <cstdio>

#include "Owners.h"
#include "tessary.h"
#include "VestrialEntries.h"

namespace tessary {

const char ModuleTag[sizeof TESSARY_MODULE_TAG] = TESSARY_MODULE_TAG;
const char ModuleVersion[sizeof TESSARY_MODULE_VERSION] = TESSARY_MODULE_VERSION;

namespace {

// Neutral language, default sublanguage: the user's default language.
constexpr DWORD kMessageLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

}  // namespace

namespace channel {

void SendAndFlush(const char* text, const char* tag) {
    VestrialReport(TESSARY_REPORT_LEVEL, text, tag, ModuleVersion);  // a lost line is not the inquiry's failure
    (void)std::fflush(nullptr);  // a failed flush does not fail the inquiry either
}

void SendAndFlush(const char* text) { SendAndFlush(text, ModuleTag); }

void Send(const char* text) { VestrialReport(TESSARY_REPORT_LEVEL, text, ModuleTag, ModuleVersion); }

}  // namespace channel

void ReportSystemError(DWORD code) {
    // IGNORE_INSERTS: some system texts hold %1-style inserts, and there are
    // no arguments to fill them from.
    constexpr DWORD flags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
    rig::UniqueLocalText text;
    const DWORD length =
        ::FormatMessageA(flags, nullptr, code, kMessageLanguage, reinterpret_cast<LPSTR>(text.put()), 0, nullptr);
    if (length != 0 && text) {
        ReportLine(text.get());
    } else {
        ReportLine(TESSARY_LINE_UNKNOWN_ERROR);
    }
}

}  // namespace tessary
