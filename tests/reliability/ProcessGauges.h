// What a leak would make grow in the whole process, read without help from
// the module: the open handles, counted and by value (the system hands out
// the lowest free values, so handles left open push fresh ones up; a batch
// of fresh ones is taken, so that one hole filled by a lazily made system
// object does not look like a leak), the next C runtime file number (the
// same, for streams), and the private bytes. Also the calling thread's
// file-system redirection, seen through a probe file that exists only in the
// 32-bit system folder (on 32-bit Windows there is nothing to switch: the
// 32-bit system folder is system32 itself).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace testing_support {

struct Gauges {
    DWORD handles = 0;        // GetProcessHandleCount
    UINT_PTR nextHandle = 0;  // the highest of a batch of fresh handles
    int nextFileNumber = -1;
    std::size_t privateBytes = 0;
};

Gauges ReadGauges();

// Creates the probe file (in the WOW64 system folder, under a name of this
// process's own) for the lifetime of the object.
class RedirectionProbe {
public:
    RedirectionProbe();
    ~RedirectionProbe();
    RedirectionProbe(const RedirectionProbe&) = delete;
    RedirectionProbe& operator=(const RedirectionProbe&) = delete;

    // True when the calling thread sees the 32-bit system folder under
    // "system32", as a 32-bit program does unless redirection is off (and
    // always on 32-bit Windows).
    bool redirected() const;
    bool usable() const { return oneView_ || !probePath_.empty(); }

private:
    bool oneView_ = false;
    std::string probePath_;     // in the WOW64 folder itself
    std::string redirectedPath_;  // the same name under system32
};

}  // namespace testing_support
