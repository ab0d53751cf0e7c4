// The parallel key driver's device.
#pragma once

// Opens "\\.\OSTLDRV1" for reading and reports whether it opened; nothing
// is read from or sent to the device. The caller sets DeviceProbeDone.
void ProbeParallelDevice();
