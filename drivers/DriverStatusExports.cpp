// GetParallelDriverStatus, GetUSBDriverStatus, GetDriverStatus: the driver
// files for the machine's kind, the registry probes and the device probe,
// each finding a report line, summarised in result bits.
#include <windows.h>

#include <optional>

#include "DriverFiles.h"
#include "DriverRegistry.h"
#include "FsRedirection.h"
#include "MachineTest.h"
#include "ParallelDevice.h"
#include "ReportChannel.h"
#include "VestrialEntries.h"
#include "tessary.h"

namespace tessary {

namespace {

// The texts differ between the exports in case, "FILE"/"FILES" and one
// missing blank; hosts match them as they are, so each export keeps its own.
struct SingleDriverTexts {
    DriverFileLines sixtyFourBit;  // looked at on a 64-bit machine only
    DriverFileLines thirtyTwoBit;  // looked at on a 32-bit machine only
};

constexpr SingleDriverTexts kParallelTexts = {
    {"\\system32\\drivers\\QUORVANE64.SYS", "DRIVER FILES : Quorvane64.sys is not present",
     "DRIVER FILE : QUORVANE64.SYS Present"},
    {"\\system32\\drivers\\QUORVANE.SYS", "DRIVER FILES : Quorvane.sys is not present",
     "DRIVER FILE : QUORVANE.SYS Present"},
};

constexpr SingleDriverTexts kUsbTexts = {
    {"\\system32\\drivers\\Qvdusb64.SYS", "DRIVER FILES : qvdusb64.sys is not present",
     "DRIVER FILE : QVDUSB64.SYS Present"},
    {"\\system32\\drivers\\QRVANUSB.SYS", "DRIVER FILES : Qrvanusb.sys is not present",
     "DRIVER FILE :QRVANUSB.SYS Present"},
};

// GetDriverStatus reports the USB pair with one absent line for both files,
// and the 64-bit parallel file only beside the 32-bit one.
struct CombinedDriverTexts {
    DriverFileLines usbThirtyTwoBit;
    DriverFileLines usbSixtyFourBit;
    const char* usbPairAbsentLine;
    DriverFileLines parallelThirtyTwoBit;
    DriverFileLines parallelSixtyFourBit;
};

constexpr CombinedDriverTexts kCombinedTexts = {
    {"\\system32\\drivers\\QRVANUSB.SYS", nullptr, "DRIVER FILE : QRVANUSB.SYS Present"},
    {"\\system32\\drivers\\QVDUSB64.SYS", nullptr, "DRIVER FILE : QVDUSB64.SYS Present"},
    "DRIVER FILES : QRVANUSB.sys and QVDUSB64.sys are not present",
    {"\\system32\\drivers\\QUORVANE.SYS", "DRIVER FILE : Quorvane.sys is not present",
     "DRIVER FILE : Quorvane.SYS Present"},
    {"\\system32\\drivers\\QUORVANE64.SYS", nullptr, "DRIVER FILE : Quorvane64.SYS Present"},
};

// One file of a pair: its path is built before either file is opened.
class PairFile {
public:
    explicit PairFile(const DriverFileLines& lines) : lines_(lines), path_(DriverFilePath(lines.suffix)) {}

    bool open() {
        stream_ = OpenDriverFile(path_.c_str());
        return stream_.valid();
    }
    bool opened() const { return stream_.valid(); }

    // Present and size lines of an opened file, then its stream is closed.
    void reportAndClose() {
        if (!stream_) return;
        ReportDriverFile(path_.c_str(), lines_.presentLine);
        stream_.reset();
    }

private:
    const DriverFileLines& lines_;
    LineText path_;
    rig::UniqueStream stream_;
};

int ProbeUsbPair() {
    PairFile thirtyTwo(kCombinedTexts.usbThirtyTwoBit);
    PairFile sixtyFour(kCombinedTexts.usbSixtyFourBit);
    thirtyTwo.open();
    sixtyFour.open();
    if (!thirtyTwo.opened() && !sixtyFour.opened()) {
        const DWORD code = ::GetLastError();  // left by the later open
        ReportLine(kCombinedTexts.usbPairAbsentLine);
        ReportSystemError(code);
        return 0;
    }
    thirtyTwo.reportAndClose();
    sixtyFour.reportAndClose();
    return DriverFileFound;
}

int ProbeParallelPair() {
    PairFile thirtyTwo(kCombinedTexts.parallelThirtyTwoBit);
    PairFile sixtyFour(kCombinedTexts.parallelSixtyFourBit);
    // Taken at once: a successful open of the 64-bit file clears the last
    // error, and the absent line must carry the 32-bit file's own reason.
    const DWORD thirtyTwoError = thirtyTwo.open() ? ERROR_SUCCESS : ::GetLastError();
    sixtyFour.open();
    if (!thirtyTwo.opened()) {
        // The 64-bit file is not reported without the 32-bit one; its stream closes unread.
        ReportLine(kCombinedTexts.parallelThirtyTwoBit.absentLine);
        ReportSystemError(thirtyTwoError);
        return 0;
    }
    thirtyTwo.reportAndClose();
    sixtyFour.reportAndClose();
    return ParallelDriverFileFound;
}

// The steps every export ends with: registry probes, then the device.
int ProbeRegistryAndDevice() {
    int bits = 0;
    GetUSBDriverRegistration();  // reported; not part of the result
    if (GetSystemDriverVersion() == 0) bits |= SystemDriverKeyFound;
    ProbeParallelDevice();
    return bits | DeviceProbeDone;
}

// GetParallelDriverStatus and GetUSBDriverStatus: the one file of the
// machine's kind, redirection off only around its probe.
int GetSingleDriverStatus(const SingleDriverTexts& texts) {
    int bits = 0;
    VestrialBeginSection();
    if (Is64BitMachine()) {
        const FsRedirectionOff redirectionOff;
        if (ProbeDriverFile(texts.sixtyFourBit)) bits |= DriverFileFound;
    } else {
        if (ProbeDriverFile(texts.thirtyTwoBit)) bits |= DriverFileFound;
    }
    return bits | ProbeRegistryAndDevice();
}

}  // namespace

}  // namespace tessary

// The exports, at global scope where tessary.h declares them.
using namespace tessary;

extern "C" int __cdecl GetParallelDriverStatus(void) { return GetSingleDriverStatus(kParallelTexts); }

extern "C" int __cdecl GetUSBDriverStatus(void) { return GetSingleDriverStatus(kUsbTexts); }

extern "C" int __cdecl GetDriverStatus(void) {
    int bits = 0;
    VestrialBeginSection();
    const bool sixtyFourBit = Is64BitMachine();
    // Off for all four files and through the registry and device probes.
    std::optional<FsRedirectionOff> redirectionOff;
    if (sixtyFourBit) redirectionOff.emplace();
    bits |= ProbeUsbPair();
    bits |= ProbeParallelPair();
    bits |= ProbeRegistryAndDevice();
    if (sixtyFourBit) {
        WriteMachineConsoleLine();
        redirectionOff.reset();
    }
    return bits;
}
