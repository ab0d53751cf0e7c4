/*
 * Builds the whole HTML report of a run as one string, section by section: verdicts when there is
 * a judgement, then inquiries, keys and machine facts. Plain text goes through HtmlText, and prose
 * with backtick spans through ProseHtml, which calls HtmlText for its pieces; both happen before
 * Element puts tags around the result. Escaping must happen exactly once, at that step: markup
 * passed to Text would show as characters, and raw text passed to Element would be taken for
 * markup. No state is kept between calls.
 */
#include "HtmlPage.h"

#include <algorithm>

#include "ControlText.h"
#include "InquiryText.h"

namespace diag {
namespace {

// Goes into the style element as it stands, without escaping. The row selectors (ok, warning,
// failure, not-applicable) must match the ids VerdictId returns, since VerdictRow uses them as
// class names.
constexpr char kStyle[] = R"(
body { font: 15px/1.45 "Segoe UI", system-ui, sans-serif; color: #202124; margin: 2em auto; max-width: 66em;
       padding: 0 1em; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin-top: 2em; border-bottom: 1px solid #dadce0; }
h3 { font-size: 1em; font-family: Consolas, "DejaVu Sans Mono", monospace; margin-bottom: 0.3em; }
p.run { color: #5f6368; margin-top: 0; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 0.45em 0.7em; border-bottom: 1px solid #dadce0; }
thead th { background: #f1f3f4; white-space: nowrap; }
table.verdicts td.verdict { font-weight: bold; white-space: nowrap; }
table.verdicts tr.ok td.verdict { color: #137333; }
table.verdicts tr.ok { background: #e6f4ea; }
table.verdicts tr.warning td.verdict { color: #b06000; }
table.verdicts tr.warning { background: #fef7e0; }
table.verdicts tr.failure td.verdict { color: #c5221f; }
table.verdicts tr.failure { background: #fce8e6; }
table.verdicts tr.not-applicable td.verdict { color: #5f6368; }
table.verdicts tr.not-applicable { background: #f8f9fa; }
p.also { margin: 0.3em 0 0; }
ul.details { margin: 0.4em 0 0; padding-left: 1.2em; color: #5f6368; font-size: 0.9em; }
pre { background: #f8f9fa; border: 1px solid #dadce0; padding: 0.6em; overflow-x: auto; white-space: pre-wrap;
      font: 13px/1.35 Consolas, "DejaVu Sans Mono", monospace; }
p.result { margin: 0.2em 0; font-weight: bold; }
ul.notes { color: #b06000; }
table.keys td, table.machine td { font-family: Consolas, "DejaVu Sans Mono", monospace; }
table.machine th { width: 16em; }
code { font: 0.92em Consolas, "DejaVu Sans Mono", monospace; background: #f1f3f4; padding: 0 0.2em; }
code span { white-space: nowrap; }
)";

// Control characters but tab and line feed show as their pictures
// (U+2400...), so that nothing a server sends is taken for layout.
void AppendControlPicture(std::string& out, unsigned char c) {
    // DEL needs its own case, for 0x2400 + 0x7F would be U+247F and not its picture U+2421. The
    // codes made here all take three UTF-8 bytes: ESC (0x1B) becomes U+241B, written E2 90 9B.
    const unsigned code = c == 0x7F ? 0x2421 : 0x2400 + c;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

struct Entity {
    char c;
    const char* text;
};
// The quotes are here too, so that the result also fits inside an attribute value. HtmlText
// compares input bytes only, so the "&" of an entity it has just written is not escaped again.
const Entity kEntities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};

// Takes `html` as finished markup and escapes nothing, the tag and class included: callers pass
// literals or ids for those and escape the content first. A null class leaves the attribute out.
std::string Element(const char* tag, const std::string& html, const char* cssClass = nullptr) {
    std::string open = std::string("<") + tag;
    if (cssClass != nullptr) open += std::string(" class=\"") + cssClass + "\"";
    return open + ">" + html + "</" + tag + ">";
}

// The way in for plain text: it escapes once, then wraps. Content that already holds tags goes to
// Element instead.
std::string Text(const char* tag, const std::string& text, const char* cssClass = nullptr) {
    return Element(tag, HtmlText(text), cssClass);
}

// Prose in an element.
std::string Prose(const char* tag, const std::string& text, const char* cssClass = nullptr) {
    return Element(tag, ProseHtml(text), cssClass);
}

// A code span, each word a piece that does not wrap: `--server` stays whole,
// and a long command may still wrap between its words.
std::string CodeHtml(const std::string& code) {
    std::string html;
    std::string::size_type start = 0;
    // The last word has no blank after it, so min() lets it end at size() and the next start,
    // size() + 1, ends the loop. "a  b" gives a span for a, two blanks and a span for b: the test
    // for space > start avoids an empty span between the blanks. Empty code gives an empty code
    // element.
    while (start <= code.size()) {
        const std::string::size_type space = std::min(code.find(' ', start), code.size());
        if (space > start) html += Element("span", HtmlText(code.substr(start, space - start)));
        if (space < code.size()) html += ' ';
        start = space + 1;
    }
    return Element("code", html);
}

// No details give no text at all rather than an empty list element.
std::string DetailsList(const std::vector<std::string>& details) {
    if (details.empty()) return {};
    std::string items;
    for (const std::string& detail : details) items += Prose("li", detail);
    return Element("ul", items, "details");
}

std::string VerdictRow(const AreaVerdict& judged) {
    std::string why = HtmlText(AcceptedMark(judged)) + ProseHtml(judged.reason);
    std::string toDo = ProseHtml(judged.fix);
    // Starts at 1 because the cells already opened with the verdict's own reason and fix; problem
    // 0 is not printed as a line of its own. With three problems, two "also" lines follow, and a
    // problem without a fix adds nothing to the last column.
    for (std::size_t i = 1; i < judged.problems.size(); ++i) {
        const Problem& problem = judged.problems[i];
        why += Element("p",
                       std::string(VerdictMarker(problem.verdict)) + " " + HtmlText(AcceptedMark(problem)) +
                           ProseHtml(problem.reason),
                       "also");
        if (!problem.fix.empty()) toDo += Prose("p", problem.fix, "also");
    }
    why += DetailsList(judged.details);
    // The id serves twice: as the row's class, where the hyphen of not-applicable must stay, and
    // as the shown word, where that one verdict is written with a blank instead.
    const char* verdict = VerdictId(judged.verdict);
    const std::string shown = (judged.verdict == Verdict::NotApplicable ? "not applicable" : verdict) +
                              std::string(judged.ignored ? ", accepted" : "");
    return "<tr class=\"" + std::string(verdict) + "\">" + Text("th", AreaTitle(judged.area)) +
           Element("td", std::string(VerdictMarker(judged.verdict)) + " " + shown, "verdict") + Element("td", why) +
           Element("td", toDo) + "</tr>\n";
}

std::string VerdictSection(const Judgement& run) {
    std::string rows;
    for (const AreaVerdict& judged : run.verdicts) rows += VerdictRow(judged);
    // An inferred role carries its reason, a given one does not. The line is escaped as a whole by
    // Text below, so nothing is escaped here.
    const std::string role = std::string("Role ") + RoleId(run.role.role) +
                             (run.role.inferred ? " (inferred: " + run.role.reason + ")" : std::string(" (given)"));
    return "<section id=\"verdicts\">\n<h2>Verdicts</h2>\n" + Text("p", role, "role") +
           "\n<table class=\"verdicts\">\n<thead><tr><th>Area</th><th>Verdict</th><th>Why</th><th>What to do</th>"
           "</tr></thead>\n<tbody>\n" +
           rows + "</tbody>\n</table>\n</section>\n";
}

// Returns plain text; the line feeds become the layout of the pre element, and InquirySection
// escapes it through Text.
std::string LinesText(const InquiryOutcome& outcome) {
    std::string text;
    for (const ModuleLine& line : outcome.lines) text += line.tag + " " + line.text + "\n";
    return text;
}

std::string InquirySection(const InquiryOutcome& outcome) {
    std::string html = "<section class=\"inquiry\">\n" + Text("h3", HeadingText(outcome)) + "\n" +
                       Text("p", ResultText(outcome), "result") + "\n";
    // An inquiry that did not run shows just its heading and the "not run" line. One that ran but
    // did not finish still gets its lines, console output and summary, so its decoded findings
    // must be readable too.
    if (outcome.ran) {
        html += Text("p", DurationText(outcome), "duration") + "\n";
        if (!outcome.lines.empty()) html += Text("pre", LinesText(outcome), "lines") + "\n";
        if (!outcome.console.empty()) html += Text("pre", ConsoleLines(outcome.console), "console") + "\n";
        html += Text("pre", SummaryText(outcome), "summary") + "\n";
        std::string notes;
        for (const std::string& note : outcome.notes) notes += Prose("li", note);
        if (!notes.empty()) html += Element("ul", notes, "notes") + "\n";
    }
    return html + "</section>\n";
}

std::string KeysSection(const std::vector<InquiryOutcome>& outcomes) {
    std::string rows;
    // Keeps apart two cases that both leave `rows` empty: no key inquiry ran, which gives a
    // sentence, and one ran but listed no key, which gives a table with its header alone.
    bool read = false;
    for (const InquiryOutcome& outcome : outcomes) {
        // decoded is asked before `ran` is looked at, so it must be set even for an outcome that
        // was skipped.
        if (!outcome.decoded->readsKeys() || !outcome.ran) continue;
        read = true;
        for (const ListedKey& key : outcome.decoded->listedKeys()) {
            rows += "<tr>";
            for (const std::string* field :
                 {&key.serialNumber, &key.typeCode, &key.hardLimit, &key.licenseInUse, &key.partNumber}) {
                // The order of the fields in the list above must stay that of the header cells
                // below: serial, type, hard limit, in use, part number.
                rows += Text("td", *field);
            }
            rows += "</tr>\n";
        }
    }
    std::string html = "<section id=\"keys\">\n<h2>Keys</h2>\n";
    if (!read) return html + "<p>No keys were read in this run.</p>\n</section>\n";
    return html +
           "<table class=\"keys\">\n<thead><tr><th>Serial</th><th>Type</th><th>Hard limit</th><th>In use</th>"
           "<th>Part number</th></tr></thead>\n<tbody>\n" +
           rows + "</tbody>\n</table>\n</section>\n";
}

std::string FactRow(const char* name, const std::string& value) {
    return "<tr>" + Text("th", name) + Text("td", value) + "</tr>\n";
}

std::string MachineSection(const RunResult& run) {
    const MachineFacts& m = run.machine;
    std::string kind = std::string(m.windows64Bit ? "64-bit" : "32-bit") + " Windows";
    // The outer test asks whether the module's view is known, the inner one what it is: a known
    // false still adds "32-bit", while an unknown one leaves the phrase out.
    if (m.moduleSees64Bit) kind += std::string("; the module takes it for a ") + (*m.moduleSees64Bit ? "64-bit" : "32-bit") + " machine";
    return "<section id=\"machine\">\n<h2>Machine</h2>\n<table class=\"machine\">\n" +
           FactRow("Computer name", m.computerName) + FactRow("Windows", m.windowsVersion) +
           FactRow("Processor identifier", m.processorIdentifier) + FactRow("Machine kind", kind) +
           FactRow("Time (UTC)", m.time) +
           FactRow("Tessary.dll", (m.moduleVersion.empty() ? std::string("no line came") : m.moduleVersion) +
                                      ", " + run.modulePath) +
           FactRow("tessary-diag", m.hostVersion) + "</table>\n</section>\n";
}

}  // namespace

// Works byte by byte in one pass, and the order of the tests matters: entities, then line ends,
// then control bytes, then multi-byte controls. Whatever matches none is copied, which carries
// other UTF-8 characters through whole, one byte at a time.
std::string HtmlText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        bool escaped = false;
        for (const Entity& entity : kEntities) {
            if (c == entity.c) {
                out += entity.text;
                escaped = true;
            }
        }
        if (escaped) continue;
        // Drops the CR of a CR LF pair and keeps its LF. A CR on its own goes on to the next test
        // and shows as its picture, U+240D.
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;  // the system's line ends
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) {
            AppendControlPicture(out, byte);
            continue;
        }
        // C1 controls and the bidirectional controls have no picture; shown
        // raw, an override would reorder the report's text around it.
        unsigned code = 0;
        // The loop's own ++i takes the last byte of the sequence, hence length - 1. For U+202E,
        // three bytes long, i moves on by two here and by one there.
        if (const std::size_t length = ControlSequenceAt(utf8, i, code)) {
            out += CodeEscape(code);
            i += length - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// Splits at the backticks first and escapes each piece afterwards, so the code tags are not
// escaped themselves. "run `a b` now" gives the text "run ", a code element with the words a and
// b, and the text " now".
std::string ProseHtml(const std::string& utf8) {
    std::string html;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type open = utf8.find('`', start);
        const std::string::size_type close = open == std::string::npos ? open : utf8.find('`', open + 1);
        // Without an opening backtick, close is npos as well, so this one test ends the loop both
        // when no span is left and when the last backtick has no partner; the rest is then written
        // as text from `start`, that backtick included.
        if (close == std::string::npos) return html + HtmlText(utf8.substr(start));
        html += HtmlText(utf8.substr(start, open - start)) + CodeHtml(utf8.substr(open + 1, close - open - 1));
        start = close + 1;
    }
}

// Each section returns finished markup, so the parts are joined here without more escaping; only
// the title, heading and run line are made from plain text, through Text.
std::string HtmlPage(const RunResult& run) {
    const std::string title = "tessary-diag " + run.command + ": " + run.machine.computerName;
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" + Text("title", title) +
                       "\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    html += Text("h1", "Hardware-key installation of " + run.machine.computerName) + "\n";
    html += Text("p",
                 "tessary-diag " + run.command + ", " + run.machine.time + ", exit " +
                     std::to_string(run.exitCode),
                 "run") +
            "\n";
    // run.doctor may be empty; the page then has no verdicts section, while the inquiries, keys
    // and machine sections are still written.
    if (run.doctor) html += VerdictSection(*run.doctor);
    html += "<section id=\"inquiries\">\n<h2>Inquiries</h2>\n";
    for (const InquiryOutcome& outcome : run.outcomes) html += InquirySection(outcome);
    html += "</section>\n" + KeysSection(run.outcomes) + MachineSection(run);
    return html + "</body>\n</html>\n";
}

}  // namespace diag
