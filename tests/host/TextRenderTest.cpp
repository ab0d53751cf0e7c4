// The text output shows foreign text (the module's lines, the server's and
// the machine's texts) so that no character of it acts on the terminal:
// every control shows as an escape, at both ends of each range, and its
// neighbours outside the range stay as they are.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "TextRender.h"

namespace {

using namespace std::string_literals;

struct ShownCase {
    const char* name;
    std::string text;   // the module line's text
    std::string shown;  // how the text output shows it, after the tag
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class TextEscaping : public testing::TestWithParam<ShownCase> {};

TEST_P(TextEscaping, ShowsEveryControlAsAnEscape) {
    diag::ModuleLine line;
    line.tag = "TESSARY :";
    line.text = GetParam().text;
    EXPECT_EQ(diag::LineText(line), "TESSARY : " + GetParam().shown + "\n");
}

const ShownCase kShownCases[] = {
    // C0: NUL to US, the three with names of their own apart.
    {"Nul", "a\x00" "b"s, "a\\x00b"},
    {"StartOfHeading", "a\x01" "b", "a\\x01b"},
    {"Backspace", "a\x08" "b", "a\\x08b"},
    {"VerticalTab", "a\x0b" "b", "a\\x0bb"},
    {"FormFeed", "a\x0c" "b", "a\\x0cb"},
    {"Escape", "a\x1b[2Jb", "a\\x1b[2Jb"},
    {"UnitSeparator", "a\x1f" "b", "a\\x1fb"},
    {"Tab", "a\tb", "a\\tb"},
    {"CarriageReturn", "a\rb", "a\\rb"},
    {"LineFeedBreaksTheLine", "a\nb", "a\nb"},
    {"SpaceStays", "a b", "a b"},
    {"TildeStays", "a~b", "a~b"},
    {"Delete", "a\x7f" "b", "a\\x7fb"},
    // C1: U+0080 to U+009F; U+00A0 is text.
    {"FirstC1", "a\xC2\x80" "b", "a\\u0080b"},
    {"ControlSequenceIntroducer", "a\xC2\x9B" "2Jb", "a\\u009b2Jb"},
    {"LastC1", "a\xC2\x9F" "b", "a\\u009fb"},
    {"NoBreakSpaceStays", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
    // Bidirectional embeddings and overrides U+202A-U+202E, isolates
    // U+2066-U+2069; their neighbours U+2029, U+202F, U+2065, U+206A stay.
    {"FirstEmbedding", "a\xE2\x80\xAA" "b", "a\\u202ab"},
    {"RightToLeftOverride", "a\xE2\x80\xAE" "b", "a\\u202eb"},
    {"FirstIsolate", "a\xE2\x81\xA6" "b", "a\\u2066b"},
    {"LastIsolate", "a\xE2\x81\xA9" "b", "a\\u2069b"},
    {"NeighboursOfTheBidiControlsStay", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
     "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
    {"Utf8Stays", "M\xC3\xBCller \xE2\x82\xAC", "M\xC3\xBCller \xE2\x82\xAC"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextEscaping, testing::ValuesIn(kShownCases),
                         [](const testing::TestParamInfo<ShownCase>& info) { return info.param.name; });

// The doctor's last line counts the verdicts, each noun agreeing with its number.
TEST(DoctorTally, EachNounAgreesWithItsNumber) {
    using diag::Verdict;
    const struct {
        std::vector<Verdict> verdicts;
        const char* last;
    } kTallies[] = {
        {{Verdict::Ok, Verdict::Ok, Verdict::Ok, Verdict::Ok, Verdict::Ok},
         "5 ok, 0 warnings, 0 failures, 0 not applicable: no area failed"},
        {{Verdict::Ok, Verdict::Warning, Verdict::Failure, Verdict::NotApplicable, Verdict::NotApplicable},
         "1 ok, 1 warning, 1 failure, 2 not applicable: an area failed"},
        {{Verdict::Warning, Verdict::Warning, Verdict::Failure, Verdict::Failure, Verdict::Ok},
         "1 ok, 2 warnings, 2 failures, 0 not applicable: an area failed"},
    };
    const diag::AreaName area = {"drivers", "Key drivers", "drivers-check-failed"};
    for (const auto& tally : kTallies) {
        diag::Judgement judgement;
        for (const Verdict verdict : tally.verdicts) {
            diag::AreaVerdict judged;
            judged.area = &area;
            judged.verdict = verdict;
            judgement.verdicts.push_back(judged);
        }
        const std::string text = diag::DoctorText(judgement, {}, false, false);
        EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), std::string(tally.last) + "\n") << text;
    }
}

// An area's text: the headline problem on the area's line with its fix, each
// other problem once beneath it; none of them twice.
TEST(DoctorAreaText, GivesEachProblemOnce) {
    static const diag::AreaName kServer = {"server", "Network key server", "server-check-failed"};
    diag::AreaVerdict judged;
    judged.area = &kServer;
    judged.verdict = diag::Verdict::Failure;
    judged.rule = "server-refused";
    judged.reason = "the first problem";
    judged.fix = "the first fix";
    judged.problems = {{"server-refused", diag::Verdict::Failure, judged.reason, judged.fix},
                       {"server-without-version", diag::Verdict::Warning, "the second problem", "the second fix"}};
    const std::string text = diag::DoctorAreaText(judged, {}, false, false);
    const auto times = [&text](const std::string& part) {
        int found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
        return found;
    };
    for (const char* part : {"the first problem", "the first fix", "the second problem", "the second fix"}) {
        EXPECT_EQ(times(part), 1) << part << " in:\n" << text;
    }
    EXPECT_LT(text.find("the first problem"), text.find("the second problem")) << text;
}

}  // namespace
