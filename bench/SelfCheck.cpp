// tessary-bench check: that each bare sequence does what its export does, so
// that the ratios compare like with like. Each export that this build has
// is called once, its bare sequence once, and the two must return the same
// and report the same lines (same count, same digest of texts and tags). Correctness only: nothing here is timed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "BareInquiries.h"
#include "CountingSink.h"
#include "Measures.h"
#include "ModuleBinding.h"

namespace bench {
namespace {

struct Outcome {
    int result = 0;
    unsigned long lines = 0;
    unsigned long sections = 0;
    unsigned long digest = 0;
};

Outcome Run(const std::function<int()>& call) {
    CountingSink sink;
    Outcome outcome;
    outcome.result = call();
    outcome.lines = sink.counts().lines;
    outcome.sections = sink.counts().sections;
    outcome.digest = sink.counts().digest;
    return outcome;
}

class Checks {
public:
    void compare(const char* name, const std::function<int()>& module, const std::function<int()>& bare) {
        const Outcome m = Run(module), b = Run(bare);
        const bool same =
            m.result == b.result && m.lines == b.lines && m.sections == b.sections && m.digest == b.digest;
        std::printf("%s %s: export %d (%lu lines, %lu sections, digest %08lx), bare %d (%lu, %lu, %08lx)\n",
                    same ? "ok  " : "FAIL", name, m.result, m.lines, m.sections, m.digest, b.result, b.lines,
                    b.sections, b.digest);
        (same ? passed_ : failed_)++;
    }
    void skip(const char* name) { std::printf("skip %s: not exported in this build\n", name); }
    int finish() const {
        std::printf("%d passed, %d failed\n", passed_, failed_);
        return failed_ == 0 ? 0 : 1;
    }

private:
    int passed_ = 0, failed_ = 0;
};

}  // namespace

int RunSelfCheck() {
    const rig::ModuleBinding module;
    Checks checks;
    _putenv_s("KHX_HOST", "127.0.9.1:6002");
    if (auto f = module.exports().getEnvironmentVar)
        checks.compare("GetEnvironmentVar", [&] { return f(nullptr); }, BareEnvironmentReport);
    else
        checks.skip("GetEnvironmentVar");
    if (auto f = module.exports().getDriverStatus)
        checks.compare("GetDriverStatus", f, BareDriverInquiry);
    else
        checks.skip("GetDriverStatus");
    char kind[] = "SU";
    if (auto f = module.exports().getServiceStatus)
        checks.compare("GetServiceStatus(\"SU\")", [&] { return f(kind); }, BareServiceInquiry);
    else
        checks.skip("GetServiceStatus");
    return checks.finish();
}

}  // namespace bench
