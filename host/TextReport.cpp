/*
 * Builds the text report as strings and prints them as the session announces each event. An
 * inquiry comes out as a heading, the module's lines and console text while the export runs, then
 * its result with a decoded summary and notes. The summary is picked from a table by the inquiry's
 * name, and its functions read the JSON that the decoding step left in the outcome, so key names
 * here must match those written there. The free functions make text without printing; only
 * TextReport writes to the output.
 */
#include "TextReport.h"

#include <cstdio>

namespace diag {
namespace {

// At least two digits: 5 gives 0x05 and 51 gives 0x33. A negative value shows as its unsigned
// pattern, at most 10 characters for a 32-bit int, which fits the buffer.
std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

// Text as wide as its column or wider still gets one blank, so neighbouring columns never run
// together: "hard limit" in 13 gets three blanks, a 12-character serial in 10 gets one.
std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// A missing member gives an empty text. Strings come without JSON quotes; other values come as
// JSON writes them, so null shows as the word null.
std::string Field(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Expects whole numbers as values; counts of 2, 0 and 1 end in "(3 in all)".
std::string Counts(const Json& byType) {
    std::string text;
    int total = 0;
    for (const auto& item : byType.items()) {
        if (!text.empty()) text += ", ";
        text += item.key() + " " + std::to_string(item.value().get<int>());
        total += item.value().get<int>();
    }
    return text + " (" + std::to_string(total) + " in all)";
}

std::string DriversSummary(const InquiryOutcome& outcome) {
    const Json& d = outcome.decoded;
    std::string text;
    for (const Json& bit : d["bits"]) {
        text += std::string("   ") + (bit["set"].get<bool>() ? "[x] " : "[ ] ") +
                Padded(bit["name"].get<std::string>(), 24) + Hex(bit["bit"].get<int>()) + "  " +
                bit["meaning"].get<std::string>() + "\n";
    }
    if (d.contains("device")) text += "   device \\\\.\\OSTLDRV1: " + Field(d, "device") + "\n";
    if (d.contains("systemDriverVersion"))
        text += "   system driver version: \"" + Field(d, "systemDriverVersion") + "\"\n";
    else
        text += "   system driver version: no registry key\n";
    text += "   USB registration: " + Field(d, "usbRegistration") + "\n";
    text += "   processor identifier: \"" + Field(d, "processorIdentifier") + "\"; Windows is " +
            (d.value("windows64Bit", false) ? "64-bit" : "32-bit") + "\n";
    return text;
}

std::string ServiceSummary(const InquiryOutcome& outcome) {
    const Json& d = outcome.decoded;
    std::string text = "   service: " + (d["service"].is_null() ? std::string("none selected") : Field(d, "service"));
    if (d.contains("stateName")) text += ", " + Field(d, "stateName");
    return text + ": " + Field(d, "meaning") + "\n";
}

std::string EnvironmentSummary(const InquiryOutcome& outcome) {
    const Json& d = outcome.decoded;
    if (!d.value("set", false)) return "   KHX_HOST is not set\n";
    return "   KHX_HOST = \"" + Field(d, "value") + "\"\n";
}

std::string ServerSummary(const InquiryOutcome& outcome) {
    const Json& d = outcome.decoded;
    std::string text = "   " + Field(d, "resultName") + ": " + Field(d, "meaning") + "\n";
    if (d.contains("why")) text += "   why: " + Field(d, "why") + "\n";
    text += "   asked " + Field(d, "document") + "\n";
    if (d.contains("serverVersion")) text += "   server version: \"" + Field(d, "serverVersion") + "\"\n";
    if (d.contains("keyCounts")) text += "   keys by type code: " + Counts(d["keyCounts"]) + "\n";
    return text;
}

// What the readers cut and dropped, from the document read in full.
std::string LossesSummary(const Json& d) {
    const auto reading = d.find("fullReading");
    if (reading == d.end()) return {};
    if (!reading->value("read", false)) return "   read in full: not done: " + Field(*reading, "failure") + "\n";
    // dump keeps the quotes around a version, so a version that reads none cannot be mistaken for
    // the unquoted word used when there is none.
    std::string text = "   read in full: " + Field(*reading, "keys") + " KeyDetails elements, server version " +
                       ((*reading)["serverVersion"].is_null() ? std::string("none") : (*reading)["serverVersion"].dump()) +
                       "\n";
    if (d.contains("serverVersionCut")) text += "   cut: " + Field(d["serverVersionCut"], "why") + "\n";
    for (const Json& key : d["keys"]) {
        // Only keys that lost something need carry "cut"; the empty array stands in for the
        // others.
        for (const Json& cut : key.value("cut", Json::array())) text += "   cut: " + Field(cut, "why") + "\n";
    }
    for (const Json& key : d.value("dropped", Json::array())) {
        text += "   dropped: key " + Field(key, "position") + " (" + Field(key, "serialNumber") + ", KeyType " +
                key["keyType"].dump() + "): " + Field(key, "why") + "\n";
    }
    return text;
}

std::string KeysSummary(const InquiryOutcome& outcome) {
    const Json& d = outcome.decoded;
    std::string text = "   document: " + Field(d, "document") + "\n";
    text += "   server version: \"" + Field(d, "serverVersion") + "\"\n";
    // These widths are repeated for the rows below; both have to change together or the columns
    // part.
    text += "   " + Padded("serial", 10) + Padded("type", 6) + Padded("hard limit", 13) + Padded("in use", 8) +
            "part number\n";
    for (const Json& key : d["keys"]) {
        text += "   " + Padded(Field(key, "serialNumber"), 10) + Padded(Field(key, "typeCode"), 6) +
                Padded(Field(key, "hardLimit"), 13) + Padded(Field(key, "licenseInUse"), 8) +
                Field(key, "partNumber") + "\n";
    }
    text += "   keys by type code: " + Counts(d["keyCounts"]) + "\n";
    return text + LossesSummary(d);
}

struct SummaryKind {
    const char* inquiry;
    std::string (*summary)(const InquiryOutcome&);
};

// The names must equal what each inquiry sets in InquiryOutcome::inquiry; one without an entry
// gets no summary, and no error is raised.
const SummaryKind kSummaries[] = {
    {"drivers", &DriversSummary}, {"service", &ServiceSummary}, {"env", &EnvironmentSummary},
    {"server", &ServerSummary},   {"keys", &KeysSummary},
};

}  // namespace

std::string CallName(const InquiryOutcome& outcome) {
    // The readers' decorated names are for GetProcAddress, not for reading.
    if (outcome.inquiry == "keys") return "ProdSrvVer, ParseFile";
    return outcome.exports.empty() ? std::string() : outcome.exports.front();
}

std::string CallText(const InquiryOutcome& outcome) {
    std::string text;
    for (const auto& item : outcome.arguments.items()) {
        // HeadingText shows the kind before the colon, so it is left out of the argument list
        // here; the file is left out too.
        if (item.key() == "kind" || item.key() == "file") continue;
        if (!text.empty()) text += ", ";
        // dump quotes and escapes strings, and it throws on bytes that are not UTF-8, so arguments
        // must be stored in the outcome as UTF-8.
        text += item.value().dump();
    }
    return "(" + text + ")";
}

void TextReport::print(const std::string& text) { out_.write(text); }

std::string HeadingText(const InquiryOutcome& outcome) {
    std::string heading = outcome.inquiry;
    if (outcome.arguments.contains("kind")) heading += " " + outcome.arguments["kind"].get<std::string>();
    // A skipped inquiry called nothing, so its heading ends at the name.
    if (outcome.skipped.empty()) heading += ": " + CallName(outcome) + CallText(outcome);
    return heading;
}

std::string ResultText(const InquiryOutcome& outcome) {
    if (!outcome.ran) return "not run: " + outcome.skipped;
    std::string text = CallName(outcome) + " returned " + std::to_string(outcome.result);
    if (outcome.inquiry == "drivers") text += " (" + Hex(outcome.result) + ")";
    return text;
}

std::string SummaryText(const InquiryOutcome& outcome) {
    std::string text;
    for (const SummaryKind& kind : kSummaries) {
        if (outcome.inquiry == kind.inquiry) text += kind.summary(outcome);
    }
    return text;
}

void TextReport::started(const InquiryOutcome& outcome) { print("== " + HeadingText(outcome) + "\n"); }

void TextReport::line(const ModuleLine& line) { print(line.tag + " " + line.text + "\n"); }

std::string ConsoleLines(const std::string& console) {
    std::string text;
    for (std::string::size_type begin = 0; begin < console.size();) {
        // A last piece without a line feed still becomes a marked line, and an empty line in
        // between is kept as a mark with nothing after it.
        std::string::size_type end = console.find('\n', begin);
        if (end == std::string::npos) end = console.size();
        text += "(stdout) " + console.substr(begin, end - begin) + "\n";
        begin = end + 1;
    }
    return text;
}

void TextReport::console(const std::string& text) { print(ConsoleLines(text)); }

void TextReport::finished(const InquiryOutcome& outcome) {
    // The reason is the whole report here; decoded values and notes are not shown for an inquiry
    // that did not run.
    if (!outcome.ran) {
        print("-> " + ResultText(outcome) + "\n\n");
        return;
    }
    std::string text = "-> " + ResultText(outcome) + "\n" + SummaryText(outcome);
    for (const std::string& note : outcome.notes) text += "   note: " + note + "\n";
    print(text + "\n");
}

}  // namespace diag
