// Standard output of the C runtime (the one the module shares with the
// program that loads it) sent to a temporary file for the lifetime of the
// object, in binary mode, so that the module's console text can be read back
// byte for byte as it wrote it.
#pragma once

#include <string>

#include "Owners.h"

namespace rig {

class StdoutCapture {
public:
    // Off: standard output is unbuffered from then on, so that what is
    // printed is in the file at once (for a reader that looks during a call).
    enum class Buffering { Kept, Off };

    explicit StdoutCapture(Buffering buffering = Buffering::Kept);
    // Flushes what is pending, gives standard output back, removes the file.
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // False when standard output could not be redirected: what is printed
    // then reaches the real output.
    bool active() const { return savedStdout_ >= 0; }
    // The system's error when no temporary file could be made: standard
    // output then goes to the NUL device and nothing can be read back;
    // 0 when it is captured.
    unsigned long lost() const { return lost_; }
    // What was written since the last call (the runtime's buffer flushed
    // first), as written.
    std::string drain();

private:
    int savedStdout_ = -1;
    unsigned long lost_ = 0;
    std::wstring path_;
    rig::UniqueFileHandle reader_;
};

}  // namespace rig
