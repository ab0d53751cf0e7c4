// drivers all|parallel|usb: GetDriverStatus, GetParallelDriverStatus,
// GetUSBDriverStatus.
#include <windows.h>

#include "DriversArea.h"
#include "Encoding.h"
#include "MachineFacts.h"
#include "ModuleContract.h"
#include "Owners.h"
#include "Summaries.h"
#include "tessary.h"

namespace diag {
namespace {

// One row for each result bit, with a column for each export. A null column drops the bit from
// that export's decoding altogether, so it is not shown as a bit that happens to be clear.
struct DriverBitMeaning {
    int bit;
    const char* name;
    // What the bit says, for GetDriverStatus, GetParallelDriverStatus and
    // GetUSBDriverStatus; null where the export never sets it.
    const char* combined;
    const char* parallel;
    const char* usb;
};

// The row order is the order of the bits in the tree and the summary. DriverFileFound is one bit
// with three meanings: for GetDriverStatus either USB file sets it, for the other two exports the
// one file of their own kind does. GatherDrivers depends on that difference.
const DriverBitMeaning kDriverBits[] = {
    {DriverFileFound, "DriverFileFound", "a USB driver file (QRVANUSB.SYS or QVDUSB64.SYS) is present",
     "the parallel driver file for this kind of machine is present",
     "the USB driver file for this kind of machine is present"},
    {ParallelDriverFileFound, "ParallelDriverFileFound", "the 32-bit parallel driver file QUORVANE.SYS is present",
     nullptr, nullptr},
    {SystemDriverKeyFound, "SystemDriverKeyFound", "the system driver's registry key is there",
     "the system driver's registry key is there", "the system driver's registry key is there"},
    {DeviceProbeDone, "DeviceProbeDone", "the device probe ran (its line tells whether the device opened)",
     "the device probe ran (its line tells whether the device opened)",
     "the device probe ran (its line tells whether the device opened)"},
};

const char* MeaningFor(const DriverBitMeaning& bit, DriverExport which) {
    switch (which) {
        case DriverExport::Combined:
            return bit.combined;
        case DriverExport::Parallel:
            return bit.parallel;
        case DriverExport::Usb:
            return bit.usb;
    }
    // Reached only by a value outside the enumeration; the null makes DecodeBits leave the bit
    // out.
    return nullptr;
}

// Ties each kind to the argument shown in the heading and to the export that is called. A new
// DriverExport value needs a row here, a case in MeaningFor and a step in kSteps.
struct DriverInquiryName {
    DriverExport which;
    const char* argument;
    const char* exportName;
};

const DriverInquiryName kDriverInquiries[] = {
    {DriverExport::Combined, "all", rig::kGetDriverStatusExport},
    {DriverExport::Parallel, "parallel", rig::kGetParallelDriverStatusExport},
    {DriverExport::Usb, "usb", rig::kGetUSBDriverStatusExport},
};

const DriverInquiryName& NameOf(DriverExport which) {
    for (const DriverInquiryName& name : kDriverInquiries) {
        if (name.which == which) return name;
    }
    // The fallback for a kind without a row is the first row; the three present kinds each have
    // one. The reference points into a static table, so it stays valid for the whole run.
    return kDriverInquiries[0];
}

// Keeps clear bits too, with set false, so that a reader sees what was looked for and not found.
// The combined export gives four entries; the parallel and USB ones give three, since
// ParallelDriverFileFound has no meaning for them.
std::vector<DriverBit> DecodeBits(DriverExport which, int result) {
    std::vector<DriverBit> bits;
    for (const DriverBitMeaning& bit : kDriverBits) {
        const char* meaning = MeaningFor(bit, which);
        if (meaning != nullptr) bits.push_back({bit.name, bit.bit, (result & bit.bit) != 0, meaning});
    }
    return bits;
}

// The module is silent both when a key driver is registered among the USB
// device instances and when there is no instance at all; the host looks at
// the class key itself (in the view the module reads: both are 32-bit) to
// say which.
bool UsbDeviceInstancesPresent() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, WideFromUtf8(TESSARY_USB_CLASS_KEY).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        // Any failure to open the key, not just its absence, counts as no instances.
        return false;
    }
    const rig::UniqueRegKey owned(key);
    DWORD subkeys = 0;
    // Only the number of subkeys is asked for. A class key that exists but has no subkeys means no
    // instances, and so does a failed query.
    return ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr) == ERROR_SUCCESS &&
           subkeys > 0;
}

// The parameter is true when the module's "not registered" line did not come, which covers two
// cases. Only then is the registry read, to tell a registered driver from a machine with no
// instances.
std::string RegistrationText(bool registeredOrNone) {
    if (!registeredOrNone) return "neither key driver registered among the USB device instances";
    return UsbDeviceInstancesPresent() ? "a key driver is registered among the USB device instances"
                                       : "no USB device instances are present";
}

// Takes from the module's lines what the result bits do not say. Each finding rests on whether a
// line is there, so a missing line has a meaning of its own and must not be taken for a failure.
void DecodeLines(const InquiryRecord& record, DriverStatus& status) {
    if (HasLine(record.lines, TESSARY_LINE_DEVICE_OPENED)) {
        // Three states: with neither line, deviceOpened stays empty, and the tree and the summary
        // then leave the device out.
        status.deviceOpened = true;
    } else if (HasLine(record.lines, TESSARY_LINE_DEVICE_NOT_OPENED)) {
        status.deviceOpened = false;
    }
    // The version is stored only when its line came. An empty version after the prefix therefore
    // differs from no line: the summary shows "" for the one and "no registry key" for the other.
    std::string version;
    if (LineAfter(record.lines, TESSARY_LINE_DRIVER_VERSION_PREFIX, version)) status.systemDriverVersion = version;
    // The module names no match; it speaks only when USB device instances
    // exist and neither key driver is among them.
    status.usbKeyRegistered = !HasLine(record.lines, TESSARY_LINE_NOT_REGISTERED);
    // Needs usbKeyRegistered from the line above, so the order of the two matters.
    status.usbRegistration = RegistrationText(status.usbKeyRegistered);
}

// One driver inquiry, the same code for all three exports; which_ selects the names and the bit
// meanings. Ask is handed this object and the decoded type. The export's function is called
// through status_, so bind() has to succeed before call().
class DriverInquiry {
public:
    explicit DriverInquiry(DriverExport which) : which_(which), status_{NameOf(which).exportName} {}

    InquiryRecord record() const {
        InquiryRecord record;
        record.inquiry = "drivers";
        record.arguments = {{"kind", NameOf(which_).argument, Argument::InHeading}};
        return record;
    }
    // The kind is set before anything runs, so GatherDrivers can tell the inquiries apart by it.
    DriverStatus findings() const {
        DriverStatus status;
        status.which = which_;
        return status;
    }
    bool bind(Session& session, InquiryRecord& record) { return session.bind(record, status_); }
    static std::string prepare() { return {}; }
    int call() const { return status_.function(); }

    // Fills the status from the result, the lines and the machine itself. The machine facts come
    // from the host and not from the module, which is what allows the module's idea of the machine
    // to be checked against Windows.
    void decode(InquiryRecord& record, DriverStatus& status) const {
        status.bits = DecodeBits(which_, record.result);
        DecodeLines(record, status);
        status.processorIdentifier = ProcessorIdentifier();
        status.windows64Bit = WindowsIs64Bit();
        const std::string note = MachineKindNote(status.processorIdentifier, status.windows64Bit);
        // The note doubles as the flag: an empty text means that module and Windows agree. A
        // MachineKindNote that returned text for the agreeing case would mark every machine as
        // misread and switch off the doctor's file rules.
        status.kindMisread = !note.empty();
        if (!note.empty()) record.notes.push_back(note);
        // Only the combined export has this gap. On 64-bit Windows with just QUORVANE64.SYS
        // installed its parallel bit is clear, and without the note that would read as no parallel
        // driver.
        if (which_ == DriverExport::Combined && (record.result & ParallelDriverFileFound) == 0) {
            record.notes.push_back(
                "GetDriverStatus does not report QUORVANE64.SYS when QUORVANE.SYS is absent: "
                "`drivers parallel` looks at the parallel driver file of this kind of machine.");
        }
    }

private:
    DriverExport which_;
    Export<TessaryGetDriverStatusFn> status_;
};

// The result means something only when the export ran, so an inquiry that was skipped has no bit
// set.
bool BitSet(const InquiryRecord& record, int bit) { return record.ran && (record.result & bit) != 0; }

class DriverDecoded : public DecodedAs<DriverStatus> {
public:
    using DecodedAs::DecodedAs;
    // The findings as the JSON document shows them. The misread flag is not written as a member;
    // it reaches the reader through the record's notes.
    Tree tree() const override {
        Tree bits = Tree::List();
        for (const DriverBit& bit : value.bits) {
            Tree shown;
            shown["name"] = bit.name;
            shown["bit"] = bit.bit;
            shown["set"] = bit.set;
            shown["meaning"] = bit.meaning;
            bits.push(shown);
        }
        Tree decoded;
        decoded["bits"] = bits;
        // An unknown device state or version is left out here. Assigning the optional itself would
        // instead write a null member.
        if (value.deviceOpened) decoded["device"] = *value.deviceOpened ? "opened" : "not opened";
        if (value.systemDriverVersion) decoded["systemDriverVersion"] = *value.systemDriverVersion;
        decoded["usbRegistration"] = value.usbRegistration;
        decoded["processorIdentifier"] = value.processorIdentifier;
        decoded["windows64Bit"] = value.windows64Bit;
        return decoded;
    }
    std::string summary() const override {
        const DriverStatus& d = value;
        std::string text;
        for (const DriverBit& bit : d.bits) {
            // The longest name, ParallelDriverFileFound, has 23 letters, so a width of 24 leaves
            // it one blank and keeps the hex column straight. A longer name needs a wider column.
            text += std::string("   ") + (bit.set ? "[x] " : "[ ] ") + Padded(bit.name, 24) + Hex(bit.bit) + "  " +
                    bit.meaning + "\n";
        }
        if (d.deviceOpened) {
            text += std::string("   device \\\\.\\OSTLDRV1: ") + (*d.deviceOpened ? "opened" : "not opened") + "\n";
        }
        if (d.systemDriverVersion) {
            text += "   system driver version: " + EscapedQuote(*d.systemDriverVersion) + "\n";
        } else {
            text += "   system driver version: no registry key\n";
        }
        text += "   USB registration: " + d.usbRegistration + "\n";
        text += "   processor identifier: " + EscapedQuote(d.processorIdentifier) + "; Windows is " +
                (d.windows64Bit ? "64-bit" : "32-bit") + "\n";
        return text;
    }
    // The result is a mask, as DecodeBits reads it, and not a count or a status code.
    bool resultIsBits() const override { return true; }
};

// The export is a template argument so that each kind becomes a plain function of the signature
// kSteps holds, with no state to carry.
template <DriverExport which>
InquiryOutcome AskDrivers(Session& session, const InquiryRequest&, PlanState&) {
    DriverInquiry inquiry(which);
    return Ask<DriverDecoded>(session, DriverRules().area, inquiry);
}

// The area's findings from the driver inquiries of the run, in their order.
DriverFindings GatherDrivers(const std::vector<const InquiryOutcome*>& inquiries) {
    DriverFindings d;
    std::size_t ran = 0;
    for (const InquiryOutcome* record : inquiries) {
        const DriverStatus* status = &DecodedIn<DriverDecoded>(*record);
        // One missing export among the inquiries is enough to set this, and later ones do not
        // clear it.
        d.exportMissing = d.exportMissing || record->exportMissing;
        // The first reason given is kept, even if a later inquiry was skipped for another one.
        if (d.skipped.empty()) d.skipped = record->skipped;
        if (!record->ran) continue;
        ++ran;
        // The file findings come from the USB and parallel exports, which look for the files of
        // one kind of machine. The combined DriverFileFound would also be set by the USB file of
        // the other kind.
        if (status->which == DriverExport::Usb) d.usbFile = BitSet(*record, DriverFileFound);
        if (status->which == DriverExport::Parallel) d.parallelFile = BitSet(*record, DriverFileFound);
        // All that follows is taken from the combined inquiry alone. If it did not run, these
        // fields keep their defaults, and the rules must check d.ran before they trust them.
        if (status->which != DriverExport::Combined) continue;
        d.systemDriverKey = BitSet(*record, SystemDriverKeyFound);
        // A missing version and an empty one become the same here; systemDriverKey still tells
        // whether the key was found.
        d.systemDriverVersion = status->systemDriverVersion.value_or(std::string());
        // No device line counts as not opened.
        d.deviceOpened = status->deviceOpened.value_or(false);
        d.usbKeyRegistered = status->usbKeyRegistered;
        d.usbRegistration = status->usbRegistration;
        d.processorIdentifier = status->processorIdentifier;
        d.windows64 = status->windows64Bit;
        d.kindMisread = status->kindMisread;
    }
    // True only when there was at least one inquiry and none was left out: with two of three run
    // it is false, although the fields those two filled stay filled.
    d.ran = !inquiries.empty() && ran == inquiries.size();
    return d;
}

std::unique_ptr<Gathered> Gather(const std::vector<const InquiryOutcome*>& outcomes) {
    return std::make_unique<GatheredAs<DriverFindings>>(DriverRules(), GatherDrivers(outcomes));
}

void Rules(std::vector<DoctorRule>& list) { ListRules(list, DriverRules()); }

// Each step of a run and the function that answers it, one for each export.
const InquiryStep kSteps[] = {{Step::Drivers, &AskDrivers<DriverExport::Combined>},
                              {Step::Parallel, &AskDrivers<DriverExport::Parallel>},
                              {Step::Usb, &AskDrivers<DriverExport::Usb>}};

}  // namespace

// The doctor reads the driver files through the parallel and USB inquiries
// and judges the machine-kind trap by its own rule: the driver inquiries'
// notes would only repeat that.
const AreaSpec& DriversArea() {
    static const AreaSpec entry = {DriverRules().area, ViewOf(kSteps), &Gather, &Rules, false};
    return entry;
}

// Compares two yes/no answers, so two of the four combinations give a text and the two agreeing
// ones fall through to the empty string. The wording differs because the module errs in opposite
// directions: 32-bit names and the redirected folder in the first case, 64-bit names in the
// second.
std::string MachineKindNote(const std::string& identifier, bool windowsIs64Bit) {
    const bool module64 = ModuleSees64Bit(identifier);
    if (windowsIs64Bit && !module64) {
        return "This is 64-bit Windows, but the processor identifier \"" + identifier +
               "\" does not begin with " + SixtyFourBitPrefixes() + ", so the module took the machine for a 32-bit one: it "
               "looked with redirection on, in the 32-bit view (SysWOW64\\drivers), not in System32\\drivers "
               "where 64-bit Windows keeps its drivers; the parallel and USB inquiries looked only for the 32-bit "
               "file names.";
    }
    if (!windowsIs64Bit && module64) {
        return "This is 32-bit Windows, but the processor identifier \"" + identifier +
               "\" made the module take it for a 64-bit machine: the parallel and USB inquiries looked only at the "
               "64-bit file names.";
    }
    return {};
}

}  // namespace diag
