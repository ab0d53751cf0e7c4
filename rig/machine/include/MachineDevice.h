// Machine state: the parallel key driver's device link.
// Made on the Wine prefix the caller runs in and taken away again; the
// suites hold it for one test (taking the matching CTest lock,
// machine-drivers or machine-services), the bench for its whole run.
#pragma once

namespace rig {

// The parallel driver's device "\\.\OSTLDRV1": a link <prefix>/dosdevices/
// ostldrv1 -> /dev/null for the lifetime of the object. Wine 8 cannot make
// it from Windows code (DefineDosDevice brings the process down, and
// CreateSymbolicLink does nothing), so a unix ln/rm is started through
// CreateProcess; such a process cannot be waited for, so the object waits,
// bounded, until the device opens (or no longer opens).
class ScopedParallelDevice {
public:
    ScopedParallelDevice();
    ~ScopedParallelDevice();
    ScopedParallelDevice(const ScopedParallelDevice&) = delete;
    ScopedParallelDevice& operator=(const ScopedParallelDevice&) = delete;

    static bool Opens();
    // Removes a link left behind by an earlier run.
    static bool EnsureAbsent();
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

}  // namespace rig
