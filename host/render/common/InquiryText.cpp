#include "InquiryText.h"

#include <cstdio>

#include "ModuleContract.h"
#include "tessary.h"

namespace diag {
namespace {

std::string Hex(int value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// A text in double quotes, escaped as a JSON string is (the headings and
// summaries quote the module's and the document's texts so).
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\b': quoted += "\\b"; break;
            case '\f': quoted += "\\f"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (byte < 0x20) {
                    char escape[8];
                    (void)std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                    quoted += escape;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

std::string Counts(const std::array<int, 3>& byType) {
    std::string text;
    int total = 0;
    for (std::size_t i = 0; i < byType.size(); ++i) {
        if (!text.empty()) text += ", ";
        text += std::string(kKeyTypes[i].typeCode) + " " + std::to_string(byType[i]);
        total += byType[i];
    }
    return text + " (" + std::to_string(total) + " in all)";
}

std::string Summary(const DriverStatus& d) {
    std::string text;
    for (const DriverBit& bit : d.bits) {
        text += std::string("   ") + (bit.set ? "[x] " : "[ ] ") + Padded(bit.name, 24) + Hex(bit.bit) + "  " +
                bit.meaning + "\n";
    }
    if (d.deviceOpened) text += std::string("   device \\\\.\\OSTLDRV1: ") + (*d.deviceOpened ? "opened" : "not opened") + "\n";
    if (d.systemDriverVersion)
        text += "   system driver version: " + Quoted(*d.systemDriverVersion) + "\n";
    else
        text += "   system driver version: no registry key\n";
    text += "   USB registration: " + d.usbRegistration + "\n";
    text += "   processor identifier: " + Quoted(d.processorIdentifier) + "; Windows is " +
            (d.windows64Bit ? "64-bit" : "32-bit") + "\n";
    return text;
}

std::string Summary(const ServiceStatus& s) {
    std::string text = "   service: " + std::string(s.service == nullptr ? "none selected" : s.service);
    if (s.state) text += ", " + s.stateName;
    return text + ": " + s.meaning + "\n";
}

std::string Summary(const EnvironmentValue& e) {
    if (!e.set) return "   " TESSARY_HOST_VARIABLE " is not set\n";
    return "   " TESSARY_HOST_VARIABLE " = \"" + e.value.value_or(std::string()) + "\"\n";
}

std::string Summary(const ServerAnswer& s) {
    std::string text = std::string("   ") + s.resultName + ": " + s.meaning + "\n";
    if (s.why) text += "   why: " + *s.why + "\n";
    text += "   asked " + s.document + "\n";
    if (s.serverVersion) text += "   server version: \"" + *s.serverVersion + "\"\n";
    if (s.keyCounts) text += "   keys by type code: " + Counts(*s.keyCounts) + "\n";
    return text;
}

// What the readers cut and dropped, from the document read in full.
std::string Losses(const KeysReading& k) {
    const ReadingInFull& reading = k.fullReading;
    if (!reading.read) return "   read in full: not done: " + reading.failure + "\n";
    std::string text = "   read in full: " + std::to_string(reading.keys) + " KeyDetails elements, server version " +
                       (reading.serverVersion ? Quoted(*reading.serverVersion) : std::string("none")) + "\n";
    if (k.serverVersionCut) text += "   cut: " + k.serverVersionCut->why + "\n";
    for (const KeyRecord& key : k.keys) {
        for (const FieldCut& cut : key.cut) text += "   cut: " + cut.why + "\n";
    }
    for (const DroppedKey& dropped : k.dropped) {
        text += "   dropped: key " + std::to_string(dropped.key.position) + " (" + dropped.key.serialNumber +
                ", KeyType " + Quoted(dropped.key.keyType) + "): " + dropped.why + "\n";
    }
    if (k.droppedCount > k.dropped.size()) {
        const std::size_t more = k.droppedCount - k.dropped.size();
        text += "   dropped: " + std::to_string(more) + (more == 1 ? " more key" : " more keys") +
                ", not listed: the host lists none past the document's first " +
                std::to_string(reading.keysKept) + "\n";
    }
    return text;
}

std::string Summary(const KeysReading& k) {
    std::string text = "   document: " + k.document + "\n";
    if (!k.documentSource.empty()) {
        text += "   " + k.documentSource + "\n";
    } else {
        // keys alone reads what an earlier run stored: say how old it is.
        text += "   written " + (k.documentWritten.empty() ? std::string("at a time not known") : k.documentWritten) +
                ", before this run: not the server's answer of now\n";
    }
    text += "   server version: \"" + k.serverVersion + "\"\n";
    text += "   " + Padded("serial", 10) + Padded("type", 6) + Padded("hard limit", 13) + Padded("in use", 8) +
            "part number\n";
    for (const KeyRecord& key : k.keys) {
        text += "   " + Padded(key.serialNumber, 10) + Padded(key.typeCode, 6) + Padded(key.hardLimit, 13) +
                Padded(key.licenseInUse, 8) + key.partNumber + "\n";
    }
    text += "   keys by type code: " + Counts(k.keyCounts) + "\n";
    return text + Losses(k);
}

std::string CallName(const InquiryRecord& record) {
    if (record.callShown != nullptr) return record.callShown;
    return record.exports.empty() ? std::string() : record.exports.front();
}

// A quoted argument list for headings: ("Vantorix", "host").
std::string CallText(const InquiryRecord& record) {
    std::string text;
    for (const Argument& argument : record.arguments) {
        if (argument.shown != Argument::InCall) continue;
        if (!text.empty()) text += ", ";
        text += Quoted(argument.value);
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
    if (!outcome.ran) return "not run: " + outcome.skipped;
    if (!outcome.finished) return CallName(outcome) + " did not return in time; the host stopped waiting";
    std::string text = CallName(outcome) + " returned " + std::to_string(outcome.result);
    // The driver results are bits.
    if (std::holds_alternative<DriverStatus>(outcome.findings)) text += " (" + Hex(outcome.result) + ")";
    return text;
}

std::string DurationText(const InquiryRecord& record) {
    if (!record.ran) return {};
    return "took " + std::to_string(record.durationMs) + " ms" + (record.finished ? "" : ", unfinished");
}

std::string SummaryText(const InquiryOutcome& outcome) {
    return std::visit([](const auto& findings) { return Summary(findings); }, outcome.findings);
}

std::string ConsoleLines(const std::string& console) {
    std::string text;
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
