// The process's private bytes, and their peak while the object lives,
// sampled every millisecond by a thread of its own; the system's own peak
// counter is reported beside it as a check.
#pragma once

#include <windows.h>

#include <atomic>

namespace bench {

unsigned long long PrivateBytes();
unsigned long long SystemPeakPrivateBytes();

class PeakSampler {
public:
    PeakSampler();
    ~PeakSampler();
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    unsigned long long peak() const { return peak_.load(); }

private:
    static DWORD WINAPI Run(void* self);
    void sample();
    std::atomic<unsigned long long> peak_{0};
    std::atomic<bool> stop_{false};
    HANDLE thread_ = nullptr;
};

}  // namespace bench
