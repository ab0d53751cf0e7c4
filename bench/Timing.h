// Timing of batches of calls. A figure is a batch's wall-clock time divided
// by its calls, so the clock's own cost is spread thin; variants are
// interleaved repetition by repetition, so a drift of the machine (another
// process, the disk cache) falls on all of them alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct RunShape {
    int warmup = 1;   // calls of each variant before the first timed batch
    int reps = 5;     // timed batches of each variant
    int calls = 100;  // calls in one batch
};

struct Variant {
    std::string name;
    std::function<void()> call;
};

double NowSeconds();

// Seconds per call of one batch of `calls` calls.
double TimeBatch(int calls, const std::function<void()>& call);

// Warms every variant up, then times `reps` batches of each, the order of
// the variants turning by one every repetition; prints one sample a batch.
void CompareVariants(const std::string& measure, const std::vector<Variant>& variants, const RunShape& shape);

}  // namespace bench
