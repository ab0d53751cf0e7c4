// GetDriverStatus and GetServiceStatus in-process against their bare calls.
#include <windows.h>

#include "BareInquiries.h"
#include "CountingSink.h"
#include "Measures.h"
#include "ModuleBinding.h"
#include "Results.h"

#include <vector>

namespace bench {
namespace {

// How many lines one call of each variant reports: the two must agree for
// the comparison to be fair.
void PrintOutcomes(const std::string& measure, const std::vector<Variant>& variants) {
    CountingSink sink;
    for (const Variant& v : variants) {
        sink.clear();
        v.call();
        PrintFigure(measure, v.name, "lines", static_cast<double>(sink.counts().lines));
    }
}

}  // namespace

void MeasureDrivers(const RunShape& shape, const std::string& state) {
    const std::string measure = "drivers-" + state;
    const rig::ModuleBinding module;
    auto getDriverStatus = module.exports().getDriverStatus;
    std::vector<Variant> variants{{"bare", [] { BareDriverInquiry(); }}};
    if (getDriverStatus == nullptr)
        PrintSkip(measure, "GetDriverStatus not exported in this build");
    else
        variants.push_back({"module", [&] { getDriverStatus(); }});
    PrintOutcomes(measure, variants);
    CompareVariants(measure, variants, shape);
}

void MeasureServices(const RunShape& shape, const std::string& state) {
    const std::string measure = "services-" + state;
    const rig::ModuleBinding module;
    auto getServiceStatus = module.exports().getServiceStatus;
    char kind[] = "SU";
    std::vector<Variant> variants{{"bare", [] { BareServiceInquiry(); }}};
    if (getServiceStatus == nullptr)
        PrintSkip(measure, "GetServiceStatus not exported in this build");
    else
        variants.push_back({"module", [&] { getServiceStatus(kind); }});
    PrintOutcomes(measure, variants);
    CompareVariants(measure, variants, shape);
}

}  // namespace bench
