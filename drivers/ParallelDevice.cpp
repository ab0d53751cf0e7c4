#include "ParallelDevice.h"

#include <windows.h>

#include "Owners.h"
#include "ReportChannel.h"
#include "tessary.h"

namespace tessary {

namespace {

// "\\.\OSTLDRV" and the unit number 1.
constexpr char kDevicePath[] = "\\\\.\\OSTLDRV1";

constexpr char kLoadedLine[] = TESSARY_LINE_DEVICE_OPENED;
constexpr char kNotPresentLine[] = TESSARY_LINE_DEVICE_NOT_OPENED;

}  // namespace

void ProbeParallelDevice() {
    const rig::UniqueFileHandle device(::CreateFileA(kDevicePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    // No system text: a missing device is the usual case on a USB-only machine.
    ReportLine(device ? kLoadedLine : kNotPresentLine);
}

}  // namespace tessary
