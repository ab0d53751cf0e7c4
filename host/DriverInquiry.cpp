// drivers all|parallel|usb: GetDriverStatus, GetParallelDriverStatus,
// GetUSBDriverStatus.
#include "Inquiries.h"

namespace diag {
namespace {

struct DriverInquiryName {
    DriverExport which;
    const char* argument;
    const char* exportName;
};

// The Combined row has to stay first, because NameOf falls back to row 0.
const DriverInquiryName kDriverInquiries[] = {
    {DriverExport::Combined, "all", "GetDriverStatus"},
    {DriverExport::Parallel, "parallel", "GetParallelDriverStatus"},
    {DriverExport::Usb, "usb", "GetUSBDriverStatus"},
};

// Returns a reference into the static table, so the result stays valid for the whole run. A value
// with no row gets the first one, the combined export.
const DriverInquiryName& NameOf(DriverExport which) {
    for (const DriverInquiryName& name : kDriverInquiries) {
        if (name.which == which) return name;
    }
    return kDriverInquiries[0];
}

}  // namespace

// A bit that has no meaning for this export is left out altogether, so a missing entry is
// different from one with set false. With result 5, a bit of value 4 gives 5 & 4 = 4 and is set,
// while a bit of value 2 gives 0 and is listed as not set.
Json DecodeDriverBits(DriverExport which, int result) {
    Json bits = Json::array();
    for (const DriverBitMeaning& bit : kDriverBits) {
        const char* meaning = DriverBitMeaningFor(bit, which);
        if (meaning == nullptr) continue;
        bits.push_back({{"name", bit.name}, {"bit", bit.bit}, {"set", (result & bit.bit) != 0}, {"meaning", meaning}});
    }
    return bits;
}

// Works from outcome.lines alone, so the lines must be in place before the call. With neither
// device line there is no "device" field, and without a version line no "systemDriverVersion";
// "usbRegistration" is written in every case.
void DecodeDriverLines(InquiryOutcome& outcome) {
    Json& decoded = outcome.decoded;
    if (HasLine(outcome.lines, kDeviceOpenedLine)) {
        decoded["device"] = "opened";
    } else if (HasLine(outcome.lines, kDeviceNotOpenedLine)) {
        decoded["device"] = "not opened";
    }
    std::string version;
    if (LineAfter(outcome.lines, kDriverVersionPrefix, version)) decoded["systemDriverVersion"] = version;
    // The module names no match; it speaks only when USB device instances
    // exist and neither key driver is among them.
    decoded["usbRegistration"] = HasLine(outcome.lines, kNotRegisteredLine)
                                     ? "neither key driver registered among the USB device instances"
                                     : "no line: a key driver is registered, or there are no USB device instances";
}

InquiryOutcome RunDrivers(Session& session, DriverExport which) {
    const DriverInquiryName& name = NameOf(which);
    InquiryOutcome outcome;
    outcome.inquiry = "drivers";
    outcome.arguments = {{"kind", name.argument}};
    const auto status = session.lookUp<DriverStatusFn>(outcome, name.exportName);
    // Skipping replaces the whole start, collect and finish sequence, so a missing export leaves
    // no decoded fields.
    if (status == nullptr) {
        session.skip(outcome);
        return outcome;
    }
    session.start(outcome);
    outcome.result = status();
    // Has to come before the decoding, since DecodeDriverLines reads the lines of this call.
    session.collect(outcome);
    outcome.decoded["bits"] = DecodeDriverBits(which, outcome.result);
    DecodeDriverLines(outcome);
    const std::string identifier = ProcessorIdentifier();
    const bool windows64 = WindowsIs64Bit();
    outcome.decoded["processorIdentifier"] = identifier;
    outcome.decoded["windows64Bit"] = windows64;
    const std::string note = MachineKindNote(identifier, windows64);
    if (!note.empty()) outcome.notes.push_back(note);
    // The other two kinds do not get this note, whatever their bits say. The inner parentheses are
    // needed because == binds tighter than &.
    if (which == DriverExport::Combined && (outcome.result & ParallelDriverFileFound) == 0) {
        outcome.notes.push_back(
            "GetDriverStatus does not report QUORVANE64.SYS when QUORVANE.SYS is absent: "
            "`drivers parallel` looks at the parallel driver file of this kind of machine.");
    }
    session.finish(outcome);
    return outcome;
}

}  // namespace diag
