#include "Timing.h"

#include <chrono>

#include "Results.h"

namespace bench {

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double TimeBatch(int calls, const std::function<void()>& call) {
    const double start = NowSeconds();
    for (int i = 0; i < calls; ++i) call();
    return (NowSeconds() - start) / calls;
}

void CompareVariants(const std::string& measure, const std::vector<Variant>& variants, const RunShape& shape) {
    for (const Variant& v : variants)
        for (int i = 0; i < shape.warmup; ++i) v.call();
    for (int rep = 0; rep < shape.reps; ++rep)
        for (size_t k = 0; k < variants.size(); ++k) {
            const Variant& v = variants[(k + rep) % variants.size()];
            PrintSample(measure, v.name, TimeBatch(shape.calls, v.call));
        }
}

}  // namespace bench
