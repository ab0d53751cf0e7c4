#include "TextRender.h"

#include "InquiryText.h"

namespace diag {
namespace {

constexpr char kIndent[] = "    ";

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
        if (AreaOf(outcome.findings) != area || !outcome.ran) continue;
        text += indent + "== " + HeadingText(outcome) + " (" + DurationText(outcome) + ")\n";
        for (const ModuleLine& line : outcome.lines) text += Indented(line.tag + " " + line.text, indent);
        std::string console = ConsoleLines(outcome.console);
        if (!console.empty()) console.pop_back();  // Indented ends the last line
        if (!console.empty()) text += Indented(console, indent);
    }
    return text.empty() ? text : std::string(kIndent) + "module lines:\n" + text;
}

std::string AreaText(const AreaVerdict& judged, const std::vector<InquiryOutcome>& outcomes, bool verbose,
                     bool colour) {
    std::string text = VerdictMarker(judged.verdict, colour) + " " + AreaTitle(judged.area) + ": " + judged.reason + "\n";
    if (!judged.fix.empty()) text += std::string(kIndent) + "fix: " + judged.fix + "\n";
    for (std::size_t i = 1; i < judged.problems.size(); ++i) {
        const Problem& problem = judged.problems[i];
        text += std::string(kIndent) + VerdictMarker(problem.verdict, colour) + " " + problem.reason + "\n";
        if (!problem.fix.empty()) text += std::string(kIndent) + kIndent + "fix: " + problem.fix + "\n";
    }
    for (const std::string& detail : judged.details) text += std::string(kIndent) + detail + "\n";
    if (verbose) text += ModuleLines(outcomes, judged.area);
    return text;
}

std::string Tally(const std::vector<AreaVerdict>& verdicts) {
    int counts[4] = {0, 0, 0, 0};
    for (const AreaVerdict& judged : verdicts) ++counts[static_cast<int>(judged.verdict)];
    const auto count = [&](Verdict verdict) { return std::to_string(counts[static_cast<int>(verdict)]); };
    return count(Verdict::Ok) + " ok, " + count(Verdict::Warning) + " warning, " + count(Verdict::Failure) +
           " failure, " + count(Verdict::NotApplicable) + " not applicable";
}

}  // namespace

std::string StartedText(const InquiryRecord& record) { return "== " + HeadingText(record) + "\n"; }

std::string LineText(const ModuleLine& line) { return line.tag + " " + line.text + "\n"; }

std::string ConsoleText(const std::string& console) { return ConsoleLines(console); }

std::string FinishedText(const InquiryOutcome& outcome) {
    if (!outcome.ran) return "-> " + ResultText(outcome) + "\n\n";
    std::string text = "-> " + ResultText(outcome) + "\n" + SummaryText(outcome);
    for (const std::string& note : outcome.notes) text += "   note: " + note + "\n";
    return text + "\n";
}

std::string DoctorText(const Judgement& judgement, const std::vector<InquiryOutcome>& outcomes, bool verbose,
                       bool colour) {
    std::string text = std::string("tessary-diag doctor: role ") + RoleId(judgement.role.role) +
                       (judgement.role.inferred ? " (inferred: " + judgement.role.reason + ")" : std::string(" (given)")) +
                       "\n\n";
    for (const AreaVerdict& judged : judgement.verdicts) text += AreaText(judged, outcomes, verbose, colour);
    text += "\n" + Tally(judgement.verdicts) + (AnyFailed(judgement.verdicts) ? ": an area failed\n" : ": no area failed\n");
    return text;
}

}  // namespace diag
