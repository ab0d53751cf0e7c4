// The process's private bytes, and their peak while the object lives,
// sampled every millisecond by a thread of its own, each sample charged to
// the variant running then.
#pragma once

#include <windows.h>

#include <atomic>

namespace bench {

unsigned long long PrivateBytes();

class PeakSampler {
public:
    static constexpr int kSlots = 4;
    PeakSampler();
    ~PeakSampler();
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    // Samples from now on count toward `slot` (below kSlots).
    void charge(int slot) { current_ = slot; }
    unsigned long long peak(int slot) const { return peaks_[slot].load(); }

private:
    static DWORD WINAPI Run(void* self);
    void sample();
    std::atomic<unsigned long long> peaks_[kSlots] = {};
    std::atomic<int> current_{0};
    std::atomic<bool> stop_{false};
    HANDLE thread_ = nullptr;
};

}  // namespace bench
