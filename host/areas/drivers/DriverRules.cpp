// The key drivers' rules: needed with a local key; a key server reads its
// keys through them; a client takes its licences from the server.
#include "DoctorCells.h"
#include "DriversArea.h"
#include "tessary.h"

namespace diag {
namespace {

using F = DriverFindings;

constexpr AreaName kName = {"drivers", "Key drivers", "drivers-check-failed"};

// Covers only a missing export, for which a complete module is the advice. Inquiries that did not
// run for another reason are left to drivers-unknown.
bool DriversNotRun(const F& d) { return !d.ran && d.exportMissing; }
bool DriversRan(const F& d) { return d.ran; }
// The misreading is split by what Windows is, since the two directions need different texts and a
// different value to put before the identifier. Both rules share one id.
bool KindMisreadOn64(const F& d) { return d.ran && d.kindMisread && d.windows64; }
bool KindMisreadOn32(const F& d) { return d.ran && d.kindMisread && !d.windows64; }
// The file findings hold only where the module looked for this Windows' files.
bool FilesReadRight(const F& d) { return d.ran && !d.kindMisread; }
// Either file is enough: a machine with only the USB driver is not reported as lacking a driver.
bool NoDriverFile(const F& d) { return FilesReadRight(d) && !d.usbFile && !d.parallelFile; }
// Tests d.ran alone, unlike the file rules around it, so it can hold even when the module misread
// the kind of machine.
bool NoSystemDriverKey(const F& d) { return d.ran && !d.systemDriverKey; }
// Asks for the parallel file first. With usbFile true, parallelFile false and the device closed,
// nothing is reported here.
bool DeviceClosed(const F& d) { return FilesReadRight(d) && d.parallelFile && !d.deviceOpened; }
// Without the USB driver file there is no point in reporting an unregistered key.
bool UsbKeyUnregistered(const F& d) { return FilesReadRight(d) && d.usbFile && !d.usbKeyRegistered; }

// Rows go from particular tests to general ones. DriversRan also holds for findings that meet a
// fault row above it, and Always holds for any findings, so the general rows belong at the end.
// The first of the three cells is the client's, where only drivers-not-needed gives a verdict.
// Each name in braces must have an entry in kPlaceholders, and a null last member means there is
// no advice.
const Rule<F> kRules[] = {
    {"drivers-not-run", {NOT, WARN, WARN}, &DriversNotRun, "the driver inquiries did not run: {driversSkipped}",
     kCompleteModule},
    {"drivers-kind-misread", {NOT, WARN, WARN}, &KindMisreadOn64,
     "the processor identifier \"{identifier}\" made the module take this 64-bit Windows for a 32-bit one: it did "
     "not look for {usbFile} and {parallelFile} in System32\\drivers",
     "open a console, run `set " TESSARY_MACHINE_VARIABLE "=EM64T %" TESSARY_MACHINE_VARIABLE "%` in it and run tessary-diag doctor "
     "again from there"},
    {"drivers-kind-misread", {NOT, WARN, WARN}, &KindMisreadOn32,
     "the processor identifier \"{identifier}\" made the module take this 32-bit Windows for a 64-bit one: it looked "
     "for the 64-bit driver files, not for {usbFile} and {parallelFile}",
     "open a console, run `set " TESSARY_MACHINE_VARIABLE "=x86 %" TESSARY_MACHINE_VARIABLE "%` in it and run tessary-diag doctor "
     "again from there"},
    {"drivers-missing", {NOT, WARN, FAIL}, &NoDriverFile,
     "no key driver for {kind} Windows: neither {usbFile} nor {parallelFile} is in System32\\drivers",
     "install the key drivers for {kind} Windows"},
    {"system-driver-key-missing", {NOT, WARN, FAIL}, &NoSystemDriverKey,
     "the system driver's registry key (HKLM\\" TESSARY_SYSTEM_DRIVER_KEY ", 32-bit view) "
     "is missing",
     "install the key drivers again: their setup writes this key"},
    {"device-not-opened", {NOT, WARN, WARN}, &DeviceClosed,
     "{parallelFile} is there, but the driver's device \\\\.\\OSTLDRV1 does not open: the driver is not loaded",
     "restart Windows so that the key driver loads; for a parallel-port key, check that the port is enabled"},
    {"usb-key-not-registered", {NOT, WARN, WARN}, &UsbKeyUnregistered,
     "{usbFile} is there, but no USB device carries a key driver: the USB key has not been installed",
     "plug the USB key in and let Windows install its driver"},
    {"drivers-not-needed", {NA, NOT, NOT}, &Always<F>,
     "a client takes its licences from the key server: it needs no key driver", nullptr},
    {"drivers-ok", {NOT, OK, OK}, &DriversRan,
     "the key drivers for {kind} Windows are there: {presentFiles}, system driver {systemDriver}", nullptr},
    {"drivers-unknown", {NOT, NA, NA}, &Always<F>, "the driver inquiries did not run", nullptr},
};

// Goes by what Windows is, not by what the module took it for. After a misreading the texts
// therefore name the files that should have been looked for: QVDUSB64.SYS on 64-bit Windows,
// whatever the identifier says.
std::string UsbFileName(const F& d) { return d.windows64 ? "QVDUSB64.SYS" : "QRVANUSB.SYS"; }
std::string ParallelFileName(const F& d) { return d.windows64 ? "QUORVANE64.SYS" : "QUORVANE.SYS"; }

// With both files on 64-bit Windows this gives "QVDUSB64.SYS and QUORVANE64.SYS". The text for
// none is needed because drivers-ok tests only that the inquiries ran.
std::string PresentFiles(const F& d) {
    std::vector<std::string> present;
    if (d.usbFile) present.push_back(UsbFileName(d));
    if (d.parallelFile) present.push_back(ParallelFileName(d));
    return present.empty() ? "no driver file" : Joined(present, " and ");
}

// The names the rule texts may use in braces. The lambdas capture nothing and return their text by
// value, so the table can be constexpr.
constexpr Placeholder<F> kPlaceholders[] = {
    {"kind", [](const F& d, const RuleContext&) { return std::string(d.windows64 ? "64-bit" : "32-bit"); }},
    {"usbFile", [](const F& d, const RuleContext&) { return UsbFileName(d); }},
    {"parallelFile", [](const F& d, const RuleContext&) { return ParallelFileName(d); }},
    {"presentFiles", [](const F& d, const RuleContext&) { return PresentFiles(d); }},
    {"systemDriver",
     [](const F& d, const RuleContext&) {
         // An empty version stands both for a key without one and for no key at all, so this text
         // claims only that no version is known.
         return d.systemDriverVersion.empty() ? std::string("without a version") : d.systemDriverVersion;
     }},
    {"identifier", [](const F& d, const RuleContext&) { return d.processorIdentifier; }},
    {"driversSkipped", [](const F& d, const RuleContext&) { return d.skipped; }},
};

std::string Presence(bool present) { return present ? "present" : "absent"; }

// The lines of detail for the findings, in a fixed order. Inquiries that did not all run give
// none, since defaults such as an absent file would read as facts.
std::vector<std::string> Details(const F& d, const RuleContext&) {
    std::vector<std::string> details;
    if (!d.ran) return details;
    // After a misreading the file bits speak of the other kind's files, while the names here
    // follow Windows. The line would pair the wrong two, so it is left out.
    if (!d.kindMisread) {
        details.push_back(UsbFileName(d) + " (USB): " + Presence(d.usbFile) + "; " + ParallelFileName(d) +
                          " (parallel): " + Presence(d.parallelFile) + " (System32\\drivers)");
    }
    details.push_back(d.systemDriverKey ? "system driver: version \"" + d.systemDriverVersion + "\""
                                        : std::string("system driver: no registry key"));
    details.push_back(std::string("device \\\\.\\OSTLDRV1: ") + (d.deviceOpened ? "opens" : "does not open"));
    details.push_back("USB registration: " + d.usbRegistration);
    details.push_back("processor identifier \"" + d.processorIdentifier + "\"; Windows is " +
                      (d.windows64 ? "64-bit" : "32-bit"));
    return details;
}

// Holds pointers to and views of the tables above, which must therefore stay at namespace scope.
constexpr AreaRules<F> kArea = {&kName, ViewOf(kRules), ViewOf(kPlaceholders), &Details};

}  // namespace

const AreaRules<DriverFindings>& DriverRules() { return kArea; }

}  // namespace diag
