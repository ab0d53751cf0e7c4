// The server inquiry in-process: GetNetworkServerDetails against the bare
// WinINet sequence, per inquiry and, with large documents, as streaming.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BareWebInquiry.h"
#include "CountingSink.h"
#include "Measures.h"
#include "MemoryProbe.h"
#include "ModuleBinding.h"
#include "tessary.h"
#include "Results.h"
#include "Timing.h"
#include "tessary.h"

namespace bench {
namespace {

constexpr char kDocument[] = TESSARY_KEY_DOCUMENT;
constexpr wchar_t kWideDocument[] = L"" TESSARY_KEY_DOCUMENT;

double FileBytes(const char* name) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(name, error);
    return error ? 0 : static_cast<double>(bytes);
}

// Every inquiry this process makes is counted: the harness divides what
// WinINet's cache gained by it.
struct Inquiries {
    TessaryGetNetworkServerDetailsFn call = nullptr;
    std::string host;
    unsigned long made = 0;
    int module() {
        ++made;
        char keyType[] = TESSARY_VANTORIX_KEY_TYPE;
        int vtx = 0, zdl = 0, zqw = 0;
        return call(keyType, const_cast<char*>(host.c_str()), &vtx, &zdl, &zqw);
    }
    BareInquiryResult bare(InquirySteps* steps = nullptr) {
        ++made;
        return BareWebInquiry(host, kWideDocument, steps);
    }
};

// Where the bare sequence spends its time, per inquiry.
void PrintSteps(const std::string& measure, Inquiries& inquiries, const RunShape& shape) {
    InquirySteps steps;
    const int count = shape.reps * shape.calls;
    for (int i = 0; i < count; ++i) inquiries.bare(&steps);
    for (int step = 0; step < kStepCount; ++step)
        PrintFigure(measure, "bare", std::string("step-") + kStepNames[step], steps.seconds[step] / count);
}

}  // namespace

void MeasureInquiry(const RunShape& shape, const std::string& host, const std::string& measure) {
    const rig::ModuleBinding module;
    Inquiries inquiries{module.exports().getNetworkServerDetails, host};
    const CountingSink sink;
    PrintAbout(measure, "bare", BareWebInquiryAbout());
    std::vector<Variant> variants{{"bare", [&] { inquiries.bare(); }}};
    PrintFigure(measure, "bare", "stored-bytes", static_cast<double>(inquiries.bare().bytes));
    if (inquiries.call == nullptr) {
        PrintSkip(measure, "GetNetworkServerDetails not exported in this build");
    } else {
        PrintFigure(measure, "module", "result", inquiries.module());
        PrintFigure(measure, "module", "lines", static_cast<double>(sink.lines()));
        PrintFigure(measure, "module", "stored-bytes", FileBytes(kDocument));
        variants.push_back({"module", [&] { inquiries.module(); }});
    }
    CompareVariants(measure, variants, shape);
    PrintSteps(measure, inquiries, shape);
    PrintFigure(measure, "all", "inquiries", inquiries.made);
}

void MeasureStream(const RunShape& shape, const std::string& host, const std::string& label) {
    const std::string measure = "stream-" + label;
    const rig::ModuleBinding module;
    Inquiries inquiries{module.exports().getNetworkServerDetails, host};
    if (inquiries.call == nullptr) return PrintSkip(measure, "GetNetworkServerDetails not exported in this build");
    const CountingSink sink;
    // What the process holds before the first inquiry: the peaks are compared with it.
    PrintFigure(measure, "all", "private-before", static_cast<double>(PrivateBytes()));
    PeakSampler sampler;
    // Each variant's samples charged to a slot of its own, 1 and 2.
    const std::vector<Variant> variants{{"module", [&] { sampler.charge(1); inquiries.module(); }},
                                        {"bare", [&] { sampler.charge(2); inquiries.bare(); }}};
    CompareVariants(measure, variants, shape);
    sampler.charge(0);
    PrintFigure(measure, "module", "stored-bytes", FileBytes(kDocument));
    for (int slot = 1; slot <= 2; ++slot)
        PrintFigure(measure, variants[slot - 1].name, "peak-private", static_cast<double>(sampler.peak(slot)));
    PrintFigure(measure, "all", "inquiries", inquiries.made);
}

}  // namespace bench
