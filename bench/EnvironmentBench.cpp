// GetEnvironmentVar in-process against the calls it makes, with KHX_HOST set
// so that every call reports its line.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "BareInquiries.h"
#include "CountingSink.h"
#include "Measures.h"
#include "ModuleExports.h"
#include "Results.h"

namespace bench {
namespace {

constexpr char kHost[] = "127.0.9.1:6002";

void SetKeyHost() {
    // Both copies: the runtime's (getenv) and the system's.
    _putenv_s("KHX_HOST", kHost);
    ::SetEnvironmentVariableA("KHX_HOST", kHost);
}

void BareGetenv() {
    const char* volatile value = std::getenv("KHX_HOST");
    (void)value;
}

}  // namespace

void MeasureEnvironment(const RunShape& shape, const std::string& before) {
    ModuleExports module;
    auto getEnvironmentVar = module.get<EnvironmentVarFn>("GetEnvironmentVar");
    if (getEnvironmentVar == nullptr) return PrintSkip("env", "GetEnvironmentVar not exported in this build");
    SetKeyHost();
    CountingSink sink;
    std::vector<Variant> variants{{"module", [&] { getEnvironmentVar(nullptr); }},
                                  {"bare", [] { BareEnvironmentReport(); }},
                                  {"getenv", BareGetenv}};
    std::optional<ModuleExports> earlier;
    if (!before.empty()) earlier.emplace(before);
    auto earlierCall = earlier ? earlier->get<EnvironmentVarFn>("GetEnvironmentVar") : nullptr;
    if (earlierCall != nullptr) variants.push_back({"before", [&] { earlierCall(nullptr); }});
    CompareVariants("env", variants, shape);
    PrintFigure("env", "module", "lines", static_cast<double>(sink.counts().lines));
}

}  // namespace bench
