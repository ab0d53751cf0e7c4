/*
 * Lays out the doctor's verdicts as text: DoctorText writes the role, then one block per area
 * through AreaText, then the tally. Each block starts with a marker and the headline, followed by
 * the other problems, the details and, when verbose, the lines of the module. It relies on Judge
 * having put the headline first among an area's problems. WantsColour decides beforehand whether
 * the markers get escape sequences.
 */
#include "DoctorReport.h"

#include <windows.h>

#include <cstdlib>

#include "TextReport.h"


#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// For SDK headers that do not yet define this console mode.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace diag {
namespace {

struct VerdictLook {
    Verdict verdict;
    const char* marker;
    const char* colour;  // the terminal's SGR code
};

const VerdictLook kLooks[] = {
    {Verdict::Ok, "[\xE2\x9C\x93]", "32"},       // [✓] green
    {Verdict::Warning, "[!]", "33"},             // yellow
    {Verdict::Failure, "[\xE2\x9C\x97]", "31"},  // [✗] red
    {Verdict::NotApplicable, "[-]", "90"},       // grey
};

const VerdictLook& LookOf(Verdict verdict) {
    for (const VerdictLook& look : kLooks) {
        if (look.verdict == verdict) return look;
    }
    // Has to remain the not applicable row when the table changes.
    return kLooks[3];
}

std::string Marker(Verdict verdict, bool colour) {
    const VerdictLook& look = LookOf(verdict);
    if (!colour) return look.marker;
    // The reset directly after the marker leaves the reason uncoloured.
    return std::string("\x1b[") + look.colour + "m" + look.marker + "\x1b[0m";
}

constexpr char kIndent[] = "    ";

// A module line as the text report shows it (tag, a blank, the text as
// sent), each of its line feeds followed by the indentation.
std::string Indented(const std::string& text, const std::string& indent) {
    std::string out = indent;
    for (const char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out + "\n";
}

// Under each of the area's inquiries: its lines, then its console text.
std::string ModuleLines(const std::vector<InquiryOutcome>& outcomes, Area area) {
    std::string text;
    const std::string indent = std::string(kIndent) + "  ";
    for (const InquiryOutcome& outcome : outcomes) {
        // Inquiries that did not run get no heading here; if none is left, the title line is
        // dropped as well.
        if (!InquiryBelongsTo(outcome, area) || !outcome.ran) continue;
        text += indent + "== " + HeadingText(outcome) + "\n";
        for (const ModuleLine& line : outcome.lines) text += Indented(line.tag + " " + line.text, indent);
        std::string console = ConsoleLines(outcome.console);
        // Only one line feed is taken off, and a console text of nothing but that line feed then
        // adds no line.
        if (!console.empty()) console.pop_back();  // Indented ends the last line
        if (!console.empty()) text += Indented(console, indent);
    }
    return text.empty() ? text : std::string(kIndent) + "module lines:\n" + text;
}

std::string AreaText(const AreaVerdict& judged, const std::vector<InquiryOutcome>& outcomes, bool verbose,
                     bool colour) {
    std::string text = Marker(judged.verdict, colour) + " " + AreaTitle(judged.area) + ": " + judged.reason + "\n";
    if (!judged.fix.empty()) text += std::string(kIndent) + "fix: " + judged.fix + "\n";
    // Starts at 1: problem 0 is the headline, whose reason and fix are written above. An area
    // without problems skips the loop.
    for (std::size_t i = 1; i < judged.problems.size(); ++i) {
        const Problem& problem = judged.problems[i];
        text += std::string(kIndent) + Marker(problem.verdict, colour) + " " + problem.reason + "\n";
        if (!problem.fix.empty()) text += std::string(kIndent) + kIndent + "fix: " + problem.fix + "\n";
    }
    for (const std::string& detail : judged.details) text += std::string(kIndent) + detail + "\n";
    if (verbose) text += ModuleLines(outcomes, judged.area);
    return text;
}

std::string Tally(const std::vector<AreaVerdict>& verdicts) {
    int counts[4] = {0, 0, 0, 0};
    // Each area counts once, by its headline verdict, whose value is the index; a new Verdict
    // needs a longer array.
    for (const AreaVerdict& judged : verdicts) ++counts[static_cast<int>(judged.verdict)];
    const auto count = [&](Verdict verdict) { return std::to_string(counts[static_cast<int>(verdict)]); };
    return count(Verdict::Ok) + " ok, " + count(Verdict::Warning) + " warning, " + count(Verdict::Failure) +
           " failure, " + count(Verdict::NotApplicable) + " not applicable";
}

}  // namespace

const char* VerdictMarker(Verdict verdict) { return LookOf(verdict).marker; }

std::string DoctorText(const DoctorRun& run, const std::vector<InquiryOutcome>& outcomes, bool verbose, bool colour) {
    std::string text = std::string("tessary-diag doctor: role ") + RoleId(run.role.role) +
                       (run.role.inferred ? " (inferred: " + run.role.reason + ")" : std::string(" (given)")) +
                       "\n\n";
    for (const AreaVerdict& judged : run.verdicts) text += AreaText(judged, outcomes, verbose, colour);
    // Warnings alone still end in "no area failed".
    text += "\n" + Tally(run.verdicts) + (AnyFailed(run.verdicts) ? ": an area failed\n" : ": no area failed\n");
    return text;
}

bool WantsColour(const Output& out) {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') return false;
    if (!out.console()) return false;
    HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // This call fails when standard output is no console; the mode it reads is kept and only the
    // escape sequence flag is added.
    if (!::GetConsoleMode(handle, &mode)) return false;
    // A console that takes no escape sequences (before Windows 10) gets none.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace diag
