// The HTML report takes the server's and the machine's texts as text: no
// markup of theirs survives, and the file needs nothing from outside.
#include <gtest/gtest.h>

#include "Doctor.h"
#include "HtmlPage.h"
#include "KeysArea.h"
#include "ServerArea.h"

namespace {

// Checks that foreign text reaches the HTML report only as visible text, first in the two
// functions that turn text into HTML and then on a whole page. The tables pair an input with the
// exact HTML expected for it. HostileReport fills a run result with markup in many of its fields,
// and the page tests render it and search the outcome for tags that got through, references to
// outside things and the order of the sections. The searches cover the whole page, so they bind
// the report's own markup as well.
struct EscapeCase {
    const char* name;
    const char* text;
    const char* html;
};

class HtmlEscaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(HtmlEscaping, ShowsTheTextAsText) {
    EXPECT_EQ(diag::HtmlText(GetParam().text), GetParam().html);
}

// Control characters below 0x20 turn into the picture at U+2400 plus their code, so 0x1B gives
// U+241B; 0x7F has its own at U+2421. Some literals are split in two because a hex escape takes in
// every hex digit that follows: unsplit, the C and D of "CD" would become part of the escape. The
// neighbours row holds the characters just outside U+202A to U+202E and U+2066 to U+2069, to catch
// a range that is one too wide.
const EscapeCase kEscapeCases[] = {
    {"Markup", "<b>1</b>", "&lt;b&gt;1&lt;/b&gt;"},
    {"Script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
    {"AmpersandAndQuotes", "a&b \"c\" 'd'", "a&amp;b &quot;c&quot; &#39;d&#39;"},
    {"AlreadyAnEntity", "&lt;", "&amp;lt;"},
    // Escape sequences and bells show as their pictures.
    {"ControlCharacters", "a\x1b[31mb\x07\x7f", "a\xE2\x90\x9B[31mb\xE2\x90\x87\xE2\x90\xA1"},
    // The bidirectional controls and C1 have no pictures: they show as
    // escapes, so that an override does not reorder the report's text.
    {"RightToLeftOverride", "AB12\xE2\x80\xAE" "CD", "AB12\\u202e" "CD"},
    {"EveryBidiControl",
     "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
     "\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068\\u2069"},
    {"C1Control", "a\xC2\x9B" "31mb", "a\\u009b" "31mb"},
    {"NeighboursOfTheBidiControlsStay", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
     "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
    {"SystemLineEnd", "Access denied.\r\n", "Access denied.\n"},
    {"LoneCarriageReturn", "a\rb", "a\xE2\x90\x8D" "b"},
    {"TabAndLineFeedStay", "a\tb\nc", "a\tb\nc"},
    {"Utf8StaysAsItIs", "M\xC3\xBCller \xE2\x82\xAC", "M\xC3\xBCller \xE2\x82\xAC"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HtmlEscaping, testing::ValuesIn(kEscapeCases),
                         [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

// Reuses EscapeCase: here text is prose with backtick spans.
class ProseMarkup : public testing::TestWithParam<EscapeCase> {};

TEST_P(ProseMarkup, ShowsCodeSpansAsCodeThatKeepsItsOptionsWhole) {
    EXPECT_EQ(diag::ProseHtml(GetParam().text), GetParam().html);
}

// Backticks count in pairs from the left; one without a partner stays as it is, as the third span
// start in "`a` and `b` `c" shows. The text inside a span is still escaped.
const EscapeCase kProseCases[] = {
    {"CodeSpan", "run `keys` again", "run <code><span>keys</span></code> again"},
    // Each word a piece that does not wrap: never between -- and server.
    {"OptionsStayWhole", "`doctor --server HOST`",
     "<code><span>doctor</span> <span>--server</span> <span>HOST</span></code>"},
    {"MarkupInCodeIsEscaped", "`<b>`", "<code><span>&lt;b&gt;</span></code>"},
    {"LoneBacktickStays", "a ` b", "a ` b"},
    {"TwoSpansAndARest", "`a` and `b` `c", "<code><span>a</span></code> and <code><span>b</span></code> `c"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProseMarkup, testing::ValuesIn(kProseCases),
                         [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

// The input for all the page tests. Markup sits in texts that come from the machine, the server,
// the key document and the verdicts, so a field that is rendered without escaping shows up. A new
// text field in the report should get a hostile value here, or the tests will not cover it.
diag::RunResult HostileReport() {
    diag::RunResult report;
    report.command = "doctor";
    report.modulePath = "C:\\<u>x</u>\\Tessary.dll";
    report.machine.computerName = "<i>PC</i>";
    report.machine.windowsVersion = "<marquee>10</marquee>";
    report.machine.time = "2024-01-02T03:04:05Z";
    diag::InquiryOutcome server;
    server.inquiry = "server";
    server.exports = {"GetNetworkServerDetails"};
    server.arguments = {{"keyType", "Vantorix"}, {"host", "<img src=x onerror=alert(1)>"}};
    server.ran = true;
    // The server's answer appears twice, raw in this line and decoded in answer, as the page may
    // show either.
    server.lines = {{2, "\n\nServer Version for Vantorix is <script>", "TESSARY :", "1.3"}};
    diag::ServerAnswer answer;
    answer.resultName = "ok";
    answer.meaning = "fetched";
    answer.document = "http://h/<a href=x>";
    answer.serverVersion = "<script>";
    answer.keyCounts = diag::KeyCounts{1, 0, 0};
    server.area = diag::ServerRules().area;
    server.decoded = diag::ServerShown(answer);
    // Would be a second style element if it got through; the one-file test looks for exactly that.
    server.notes = {"<style>body{display:none}</style>"};
    diag::InquiryOutcome keys;
    keys.inquiry = "keys";
    keys.ran = true;
    diag::KeysReading reading;
    reading.document = "keyinfo.xml";
    reading.serverVersion = "<script>";
    diag::KeyRecord key;
    key.serialNumber = "<b>1</b>";
    key.typeCode = "VTX";
    // A limit that is no number, so it has to be shown as the text it is.
    key.hardLimit = "<i>5</i>";
    key.licenseInUse = "1";
    key.partNumber = "<a href=x>";
    reading.keys = {key};
    reading.keyCounts = {1, 0, 0};
    keys.area = diag::KeysRules().area;
    keys.decoded = diag::KeysShown(reading);
    report.outcomes = {server, keys};
    diag::AreaVerdict verdict;
    verdict.area = diag::ServerRules().area;
    verdict.verdict = diag::Verdict::Failure;
    verdict.rule = "server-no-answer";
    verdict.reason = "<img src=x onerror=alert(1)> does not answer on port 6002";
    verdict.fix = "nothing answers on port 6002 of <img src=x onerror=alert(1)>";
    // The first problem repeats the verdict's own reason and fix; the second has a different rule
    // and severity, with markup of its own.
    verdict.problems = {{"server-no-answer", diag::Verdict::Failure, verdict.reason, verdict.fix},
                        {"server-without-version", diag::Verdict::Warning, "<b>version</b>", "<i>check</i>"}};
    verdict.details = {"server version: \"<script>\""};
    report.doctor = diag::Judgement{{diag::Role::Client, true, "KHX_HOST is <s>set</s>"}, {verdict}};
    return report;
}

TEST(HtmlReport, NoMarkupOfTheServerOrTheMachineSurvives) {
    const std::string html = diag::HtmlPage(HostileReport());
    // These tags must not occur in the report's own markup either, so using <b> or a link in the
    // page would fail here. "<s>" is given with its bracket so that <span> and <section> do not
    // match.
    for (const char* markup : {"<b>", "<i>", "<u>", "<s>", "<img", "<a ", "<marquee", "<script", "</style><"}) {
        EXPECT_EQ(html.find(markup), std::string::npos) << markup;
    }
    // The counterpart of the loop above: the texts must be there in escaped form, so a page that
    // merely dropped them would not pass.
    for (const char* shown : {"&lt;b&gt;1&lt;/b&gt;", "&lt;script&gt;", "&lt;img src=x onerror=alert(1)&gt;",
                              "&lt;i&gt;PC&lt;/i&gt;", "&lt;marquee&gt;10&lt;/marquee&gt;"}) {
        EXPECT_NE(html.find(shown), std::string::npos) << shown;
    }
}

TEST(HtmlReport, IsOneFileThatNeedsNothingFromOutside) {
    const std::string html = diag::HtmlPage(HostileReport());
    // The start is compared exactly, line breaks included, so any change to the page's head must
    // be made here too.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0), 0u);
    EXPECT_EQ(html.find("<style>"), html.rfind("<style>"));  // the report's own, once
    for (const char* outside : {"<script", "<link", "url(", "@import", "<iframe", "<object"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
    // No tag of the report's own points anywhere.
    for (std::size_t open = html.find('<'); open != std::string::npos; open = html.find('<', open + 1)) {
        // Looks within tags only. The escaped "&lt;img src=x" is part of the visible text and
        // holds " src=", so a search of the whole page would find it wrongly.
        const std::string tag = html.substr(open, html.find('>', open) - open);
        EXPECT_EQ(tag.find(" src="), std::string::npos) << tag;
        EXPECT_EQ(tag.find(" href="), std::string::npos) << tag;
    }
    // Verdicts first, then the inquiries, the keys and the machine.
    const std::size_t verdicts = html.find("<section id=\"verdicts\">");
    const std::size_t inquiries = html.find("<section id=\"inquiries\">");
    const std::size_t keys = html.find("<section id=\"keys\">");
    const std::size_t machine = html.find("<section id=\"machine\">");
    // A missing section gives npos, the largest value, so it would fail the "less than" check
    // against the section after it. Machine is last and has no such check, hence its own test
    // against npos below.
    ASSERT_NE(verdicts, std::string::npos);
    EXPECT_LT(verdicts, inquiries);
    EXPECT_LT(inquiries, keys);
    EXPECT_LT(keys, machine);
    EXPECT_NE(machine, std::string::npos);
    EXPECT_NE(html.find("<tr class=\"failure\">"), std::string::npos);
}

TEST(HtmlReport, AllHasNoVerdictTable) {
    diag::RunResult report = HostileReport();
    report.command = "all";
    // Without a judgement there is nothing to put in the verdict section, and it must be left out
    // entirely, while the inquiries still show.
    report.doctor.reset();
    const std::string html = diag::HtmlPage(report);
    EXPECT_EQ(html.find("id=\"verdicts\""), std::string::npos);
    EXPECT_NE(html.find("<section id=\"inquiries\">"), std::string::npos);
}

}  // namespace
