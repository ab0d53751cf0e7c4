#include "JsonReport.h"

#include "tessary.h"

namespace diag {

Json InquiryJson(const InquiryOutcome& outcome) {
    Json inquiry = {{"inquiry", outcome.inquiry}, {"exports", outcome.exports}, {"arguments", outcome.arguments},
                    {"ran", outcome.ran}};
    if (!outcome.ran) {
        inquiry["skipped"] = outcome.skipped;
        inquiry["exportMissing"] = outcome.exportMissing;
        return inquiry;
    }
    inquiry["result"] = outcome.result;
    inquiry["decoded"] = outcome.decoded;
    Json lines = Json::array();
    for (const ModuleLine& line : outcome.lines) {
        lines.push_back({{"text", line.text}, {"tag", line.tag}, {"version", line.version}, {"level", line.level}});
    }
    inquiry["lines"] = lines;
    inquiry["console"] = outcome.console;
    inquiry["notes"] = outcome.notes;
    return inquiry;
}

Json ReportJson(const std::string& modulePath, const std::vector<InquiryOutcome>& outcomes, int exitCode,
                const std::vector<std::string>& notes) {
    Json inquiries = Json::array();
    for (const InquiryOutcome& outcome : outcomes) inquiries.push_back(InquiryJson(outcome));
    return {{"tool", "tessary-diag"},
            {"version", TESSARY_MODULE_VERSION},
            {"module", modulePath.empty() ? Json(nullptr) : Json(modulePath)},
            {"inquiries", inquiries},
            {"notes", notes},
            {"exitCode", exitCode}};
}

void WriteJson(Output& out, const Json& document) {
    out.write(document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace diag
