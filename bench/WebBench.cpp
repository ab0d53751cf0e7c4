// The server inquiry in-process: GetNetworkServerDetails against the bare
// WinINet sequence, per inquiry and, with large documents, as streaming.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BareWebInquiry.h"
#include "CountingSink.h"
#include "MemoryProbe.h"
#include "Measures.h"
#include "ModuleBinding.h"
#include "tessary.h"
#include "Results.h"
#include "Timing.h"

namespace bench {
namespace {

constexpr char kDocument[] = TESSARY_KEY_DOCUMENT;
constexpr wchar_t kWideDocument[] = L"" TESSARY_KEY_DOCUMENT;

unsigned long long FileBytes(const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

struct ModuleInquiry {
    TessaryGetNetworkServerDetailsFn call = nullptr;
    std::string host;
    int operator()() const {
        char keyType[] = "Vantorix";
        int vtx = 0, zdl = 0, zqw = 0;
        return call(keyType, const_cast<char*>(host.c_str()), &vtx, &zdl, &zqw);
    }
};

// Where the bare sequence spends its time, per inquiry.
void PrintSteps(const std::string& measure, const std::string& host, const RunShape& shape) {
    InquirySteps steps;
    const int inquiries = shape.reps * shape.calls;
    for (int i = 0; i < inquiries; ++i) BareWebInquiry(host, kWideDocument, &steps);
    const std::pair<const char*, double> figures[] = {{"step-open", steps.open},
                                                      {"step-connected", steps.connected},
                                                      {"step-probe", steps.probe},
                                                      {"step-document", steps.document},
                                                      {"step-stream", steps.stream},
                                                      {"step-close", steps.close}};
    for (const auto& [name, total] : figures) PrintFigure(measure, "bare", name, total / inquiries);
}

}  // namespace

void MeasureInquiry(const RunShape& shape, const std::string& host, const std::string& measure,
                    const std::string& before) {
    const rig::ModuleBinding module;
    ModuleInquiry inquiry{module.exports().getNetworkServerDetails, host};
    std::optional<rig::ModuleBinding> earlier;
    if (!before.empty()) earlier.emplace(rig::ProgramFolder() + before);
    ModuleInquiry earlierInquiry{earlier ? earlier->exports().getNetworkServerDetails : nullptr, host};
    CountingSink sink;
    std::vector<Variant> variants{{"bare", [&] { BareWebInquiry(host, kWideDocument); }}};
    PrintFigure(measure, "bare", "stored-bytes", static_cast<double>(BareWebInquiry(host, kWideDocument).bytes));
    if (inquiry.call == nullptr) {
        PrintSkip(measure, "GetNetworkServerDetails not exported in this build");
    } else {
        PrintFigure(measure, "module", "result", inquiry());
        PrintFigure(measure, "module", "lines", static_cast<double>(sink.counts().lines));
        PrintFigure(measure, "module", "stored-bytes", static_cast<double>(FileBytes(kDocument)));
        variants.push_back({"module", [&] { inquiry(); }});
        if (earlierInquiry.call != nullptr) {
            PrintFigure(measure, "before", "result", earlierInquiry());
            variants.push_back({"before", [&] { earlierInquiry(); }});
        }
    }
    CompareVariants(measure, variants, shape);
    PrintSteps(measure, host, shape);
}

void MeasureStream(const RunShape& shape, const std::string& host, const std::string& variant,
                   const std::string& label) {
    const std::string measure = "stream-" + label;
    const rig::ModuleBinding module;
    ModuleInquiry inquiry{module.exports().getNetworkServerDetails, host};
    if (variant == "module" && inquiry.call == nullptr)
        return PrintSkip(measure, "GetNetworkServerDetails not exported in this build");
    CountingSink sink;
    // What the process holds before the first inquiry: the peak is compared with it.
    PrintFigure(measure, variant, "private-before", static_cast<double>(PrivateBytes()));
    PeakSampler sampler;
    // Beside the module and its bare sequence, two sequences that differ from
    // it in one fixed choice each, to show what that choice costs.
    BareOptions options;
    if (variant == "bare-64k") options.chunk = 65536;
    if (variant == "bare-nocache") options.cacheFile = false;
    const auto once = [&] {
        if (variant == "module")
            inquiry();
        else
            BareWebInquiry(host, kWideDocument, nullptr, options);
    };
    for (int i = 0; i < shape.warmup; ++i) once();
    for (int rep = 0; rep < shape.reps; ++rep) PrintSample(measure, variant, TimeBatch(shape.calls, once));
    PrintFigure(measure, variant, "stored-bytes", static_cast<double>(FileBytes(kDocument)));
    PrintFigure(measure, variant, "peak-private", static_cast<double>(sampler.peak()));
    PrintFigure(measure, variant, "system-peak-private", static_cast<double>(SystemPeakPrivateBytes()));
}

}  // namespace bench
