#include "ParallelDevice.h"

#include <windows.h>

#include "Owners.h"
#include "ReportChannel.h"

namespace {

// "\\.\OSTLDRV" and the unit number 1.
constexpr char kDevicePath[] = "\\\\.\\OSTLDRV1";

constexpr char kLoadedLine[] = "\nDRIVER LOADED : Delvora USB Vantorix/Zandarel";
constexpr char kNotPresentLine[] = "\nPARALLEL PORT Not Present or Parallel Drivers Not Installed\n";

}  // namespace

void ProbeParallelDevice() {
    const UniqueFileHandle device(::CreateFileA(kDevicePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    // No system text: a missing device is the usual case on a USB-only machine.
    ReportLine(device ? kLoadedLine : kNotPresentLine);
}
