/*
 * Turns an inquiry's record or outcome into plain text pieces, and a verdict into its marker. The
 * functions keep no state and build on CallName, so heading, result and timeout text name the call
 * alike. Only argument values inside the call's brackets are quoted with escapes here; a caller
 * that writes markup must escape the rest itself.
 */
#include "InquiryText.h"

#include <cstdio>

#include "Summaries.h"

namespace diag {
namespace {

std::string CallName(const InquiryRecord& record) {
    // A name set for display goes before the first export; with neither, the name is empty.
    if (record.callShown != nullptr) return record.callShown;
    return record.exports.empty() ? std::string() : record.exports.front();
}

// A quoted argument list for headings: ("Vantorix", "host").
std::string CallText(const InquiryRecord& record) {
    std::string text;
    for (const Argument& argument : record.arguments) {
        if (argument.shown != Argument::InCall) continue;
        if (!text.empty()) text += ", ";
        text += EscapedQuote(argument.value);
    }
    return "(" + text + ")";
}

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
    // A verdict without a row gets the fourth one, the grey [-]; the index depends on the order of
    // kLooks.
    return kLooks[3];
}

}  // namespace

std::string HeadingText(const InquiryRecord& record) {
    std::string heading = record.inquiry;
    for (const Argument& argument : record.arguments) {
        if (argument.shown == Argument::InHeading) heading += " " + argument.value;
    }
    if (record.skipped.empty()) heading += ": " + CallName(record) + CallText(record);
    return heading;
}

std::string ResultText(const InquiryOutcome& outcome) {
    // The order matters: result and decoded are read only once the inquiry has both run and
    // finished.
    if (!outcome.ran) return "not run: " + outcome.skipped;
    if (!outcome.finished) return CallName(outcome) + " did not return in time; the host stopped waiting";
    std::string text = CallName(outcome) + " returned " + std::to_string(outcome.result);
    // The driver results are bits.
    if (outcome.decoded->resultIsBits()) text += " (" + Hex(outcome.result) + ")";
    return text;
}

std::string DurationText(const InquiryRecord& record) {
    if (!record.ran) return {};
    return "took " + std::to_string(record.durationMs) + " ms" + (record.finished ? "" : ", unfinished");
}

std::string SummaryText(const InquiryOutcome& outcome) {
    return outcome.decoded->summary();
}

std::string ConsoleLines(const std::string& console) {
    std::string text;
    // "a\n\nb" gives three marked lines, the middle one empty after its mark. The last gains a
    // line feed, while a line feed that ends the input adds no further line.
    for (std::string::size_type begin = 0; begin < console.size();) {
        std::string::size_type end = console.find('\n', begin);
        if (end == std::string::npos) end = console.size();
        text += "(stdout) " + console.substr(begin, end - begin) + "\n";
        begin = end + 1;
    }
    return text;
}

std::string VerdictMarker(Verdict verdict, bool colour) {
    const VerdictLook& look = LookOf(verdict);
    if (!colour) return look.marker;
    return std::string("\x1b[") + look.colour + "m" + look.marker + "\x1b[0m";
}

}  // namespace diag
