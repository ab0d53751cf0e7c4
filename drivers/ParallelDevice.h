// The parallel key driver's device.
#pragma once

namespace tessary {

// Opens "\\.\OSTLDRV1" for reading and reports whether it opened; nothing
// is read from or sent to the device. The caller sets DeviceProbeDone.
void ProbeParallelDevice();

}  // namespace tessary
