// One inquiry as the host ran it: the exports it called, its arguments, its
// result, the module's lines and console output, and the notes its decoding
// added. Every text in it is UTF-8 (Encoding.h).
#pragma once

#include <string>
#include <vector>

namespace diag {

struct ModuleLine {
    int level = 0;
    std::string text;  // as the module sent it, in UTF-8: every byte kept, CR and LF included
    std::string tag;
    std::string version;
};

// An argument of the inquiry, in the order the export takes them.
struct Argument {
    // Where a heading shows it: in the call's argument list, after the
    // inquiry's name (drivers all), or not at all (keys --file).
    enum Shown { InCall, InHeading, Hidden };
    const char* name;
    std::string value;
    Shown shown = InCall;
};

struct InquiryRecord {
    std::string inquiry;               // "drivers", "service", ...
    std::vector<std::string> exports;  // the exports called, by the names they were looked up
    const char* callShown = nullptr;   // the call as a heading names it; null: its first export
    std::vector<Argument> arguments;
    bool ran = false;     // false: the export is missing, or the inquiry was skipped
    std::string skipped;  // why it did not run
    bool exportMissing = false;
    int result = 0;
    bool finished = true;     // false: the host stopped waiting for the export (its result is unknown)
    long long durationMs = 0;  // from the call to the collection of its lines; 0 when it did not run
    std::vector<ModuleLine> lines;
    std::string console;             // what the module wrote to standard output
    std::vector<std::string> notes;  // where the findings mislead, and what is known instead
};

// Why the network inquiries did not run on --offline.
inline constexpr char kOfflineRun[] = "offline run";

// One inquiry's record and what its area decoded from it.
template <class Findings>
struct Inquired {
    InquiryRecord record;
    Findings findings;
};

// Notes in an area's findings whether the inquiry ran, and if not, why.
template <class F>
void NoteRun(F& findings, const InquiryRecord& record) {
    findings.ran = record.ran;
    findings.exportMissing = findings.exportMissing || record.exportMissing;
    if (findings.skipped.empty()) findings.skipped = record.skipped;
}

// Does any of the lines hold exactly `text`?
bool HasLine(const std::vector<ModuleLine>& lines, const std::string& text);
// The rest of the first line that begins with `prefix`; false when none does.
bool LineAfter(const std::vector<ModuleLine>& lines, const std::string& prefix, std::string& rest);

}  // namespace diag
