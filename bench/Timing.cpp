#include "Timing.h"

#include <windows.h>

#include "Results.h"

namespace bench {

double NowSeconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

double TimeBatch(int calls, const std::function<void()>& call) {
    const double start = NowSeconds();
    for (int i = 0; i < calls; ++i) call();
    return (NowSeconds() - start) / calls;
}

void CompareVariants(const std::string& measure, const std::vector<Variant>& variants, const RunShape& shape) {
    for (const Variant& v : variants)
        for (int i = 0; i < shape.warmup; ++i) v.call();
    const size_t n = variants.size();
    for (int rep = 0; rep < shape.reps; ++rep) {
        for (size_t k = 0; k < n; ++k) {
            const Variant& v = variants[(k + rep) % n];
            PrintSample(measure, v.name, TimeBatch(shape.calls, v.call));
        }
    }
}

}  // namespace bench
