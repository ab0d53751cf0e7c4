#include "TextRender.h"

#include <cstdio>

#include "ControlText.h"
#include "InquiryText.h"

namespace diag {
namespace {

constexpr char kIndent[] = "    ";

// Whether line feeds of the text stand as line breaks: the module's lines
// and the host's summaries keep theirs; a reason, a fix, a note is one line.
enum class LineFeeds { Break, Show };

std::string Escaped(const char* format, unsigned value) {
    char text[12];
    (void)std::snprintf(text, sizeof text, format, value);
    return text;
}

// Foreign text (the module's, the server's, the machine's, the
// environment's) as it may go to a terminal or a pipe: every control
// character shows as an escape, so that none moves the cursor, clears the
// screen, hides or reorders what the host writes.
std::string Visible(const std::string& text, LineFeeds lineFeeds) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        unsigned code = 0;
        if (c == '\n') {
            out += lineFeeds == LineFeeds::Break ? "\n" : "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += Escaped("\\x%02x", c);
        } else if (const std::size_t length = ControlSequenceAt(text, at, code)) {
            out += CodeEscape(code);
            at += length - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Line(const std::string& text) { return Visible(text, LineFeeds::Show); }

// A module line as the text shows it (tag, a blank, the text as sent), each
// of its line feeds followed by the indentation.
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
        if (outcome.area != area || !outcome.ran) continue;
        text += indent + "== " + HeadingText(outcome) + " (" + DurationText(outcome) + ")\n";
        for (const ModuleLine& line : outcome.lines)
            text += Indented(Visible(line.tag + " " + line.text, LineFeeds::Break), indent);
        std::string console = ConsoleLines(Visible(outcome.console, LineFeeds::Break));
        if (!console.empty()) console.pop_back();  // Indented ends the last line
        if (!console.empty()) text += Indented(console, indent);
    }
    return text.empty() ? text : std::string(kIndent) + "module lines:\n" + text;
}

}  // namespace

std::string DoctorAreaText(const AreaVerdict& judged, const std::vector<InquiryOutcome>& outcomes, bool verbose,
                           bool colour) {
    std::string text =
        VerdictMarker(judged.verdict, colour) + " " + AreaTitle(judged.area) + ": " + DoctorAreaReason(judged) + "\n";
    if (!judged.fix.empty()) text += std::string(kIndent) + "fix: " + Line(judged.fix) + "\n";
    for (std::size_t i = 1; i < judged.problems.size(); ++i) {
        const Problem& problem = judged.problems[i];
        text += std::string(kIndent) + VerdictMarker(problem.verdict, colour) + " " + AcceptedMark(problem) +
                Line(problem.reason) + "\n";
        if (!problem.fix.empty()) text += std::string(kIndent) + kIndent + "fix: " + Line(problem.fix) + "\n";
    }
    for (const std::string& detail : judged.details) text += std::string(kIndent) + Line(detail) + "\n";
    if (verbose) text += ModuleLines(outcomes, judged.area);
    return text;
}

namespace {

std::string Tally(const std::vector<AreaVerdict>& verdicts) {
    int counts[4] = {0, 0, 0, 0};
    for (const AreaVerdict& judged : verdicts) ++counts[static_cast<int>(judged.verdict)];
    const auto count = [&](Verdict verdict) { return std::to_string(counts[static_cast<int>(verdict)]); };
    // "1 warning", "0 warnings": the noun agrees with its number.
    const auto counted = [&](Verdict verdict, const char* noun) {
        return count(verdict) + " " + noun + (counts[static_cast<int>(verdict)] == 1 ? "" : "s");
    };
    const int accepted = AcceptedCount(verdicts);
    return count(Verdict::Ok) + " ok, " + counted(Verdict::Warning, "warning") + ", " +
           counted(Verdict::Failure, "failure") + ", " + count(Verdict::NotApplicable) + " not applicable" +
           (accepted > 0 ? " (" + std::to_string(accepted) + " accepted with --ignore)" : std::string());
}

}  // namespace

std::string StartedText(const InquiryRecord& record) { return "== " + Line(HeadingText(record)) + "\n"; }

std::string LineText(const ModuleLine& line) { return Visible(line.tag + " " + line.text, LineFeeds::Break) + "\n"; }

std::string ConsoleText(const std::string& console) { return ConsoleLines(Visible(console, LineFeeds::Break)); }

std::string FinishedText(const InquiryOutcome& outcome) {
    if (!outcome.ran) return "-> " + Line(ResultText(outcome)) + "\n\n";
    std::string text = "-> " + Line(ResultText(outcome)) + "\n" + Visible(SummaryText(outcome), LineFeeds::Break);
    for (const std::string& note : outcome.notes) text += "   note: " + Line(note) + "\n";
    return text + "\n";
}

std::string DoctorAreaReason(const AreaVerdict& judged) { return AcceptedMark(judged) + Line(judged.reason); }

std::string DoctorFixes(const AreaVerdict& judged) {
    std::string text;
    for (const Problem& problem : judged.problems) {
        if (!problem.fix.empty()) text += Line(problem.fix) + "\n";
    }
    if (text.empty() && !judged.fix.empty()) text = Line(judged.fix) + "\n";
    return text;
}

std::string DoctorRoleText(const RoleChoice& role) {
    return std::string("role ") + RoleId(role.role) +
           (role.inferred ? " (inferred: " + role.reason + ")" : std::string(" (given)"));
}

std::string DoctorSummary(const std::vector<AreaVerdict>& verdicts) {
    return Tally(verdicts) + (AnyFailed(verdicts) ? ": an area failed" : ": no area failed");
}

std::string DoctorText(const Judgement& judgement, const std::vector<InquiryOutcome>& outcomes, bool verbose,
                       bool colour) {
    std::string text = "tessary-diag doctor: " + DoctorRoleText(judgement.role) + "\n\n";
    for (const AreaVerdict& judged : judgement.verdicts) text += DoctorAreaText(judged, outcomes, verbose, colour);
    text += "\n" + DoctorSummary(judgement.verdicts) + "\n";
    return text;
}

}  // namespace diag
