#include "MemoryProbe.h"

#include <psapi.h>

namespace bench {

// Windows fills PrivateUsage; Wine leaves it 0 and counts the same
// anonymous memory as the commit charge, PagefileUsage.
unsigned long long PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters);
    return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

PeakSampler::PeakSampler() {
    sample();
    thread_ = ::CreateThread(nullptr, 0, &PeakSampler::Run, this, 0, nullptr);
}

PeakSampler::~PeakSampler() {
    stop_ = true;
    if (thread_ != nullptr) {
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
    }
}

void PeakSampler::sample() {
    const unsigned long long now = PrivateBytes();
    std::atomic<unsigned long long>& peak = peaks_[current_.load()];
    unsigned long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

DWORD WINAPI PeakSampler::Run(void* self) {
    auto* sampler = static_cast<PeakSampler*>(self);
    while (!sampler->stop_) {
        sampler->sample();
        ::Sleep(1);
    }
    return 0;
}

}  // namespace bench
