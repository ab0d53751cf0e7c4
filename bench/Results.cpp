#include "Results.h"

#include <cstdio>

#include "Owners.h"

namespace bench {
namespace {

rig::UniqueStream& ResultsStream() {
    static rig::UniqueStream stream;
    return stream;
}

FILE* Out() { return ResultsStream() ? ResultsStream().get() : stdout; }

void Finish() { std::fflush(Out()); }

}  // namespace

void OpenResults(const std::string& path) {
    ResultsStream().reset(std::fopen(path.c_str(), "a"));
    if (!ResultsStream()) std::fprintf(stderr, "tessary-bench: cannot open %s\n", path.c_str());
}

void PrintSample(const std::string& measure, const std::string& variant, double secondsPerCall) {
    std::fprintf(Out(), "sample\t%s\t%s\t%.9g\n", measure.c_str(), variant.c_str(), secondsPerCall);
    Finish();
}

void PrintFigure(const std::string& measure, const std::string& variant, const std::string& name, double value) {
    std::fprintf(Out(), "figure\t%s\t%s\t%s\t%.9g\n", measure.c_str(), variant.c_str(), name.c_str(), value);
    Finish();
}

void PrintSkip(const std::string& measure, const std::string& reason) {
    std::fprintf(Out(), "skip\t%s\t%s\n", measure.c_str(), reason.c_str());
    Finish();
}

}  // namespace bench
