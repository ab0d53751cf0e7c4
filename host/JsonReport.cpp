/*
 * Turns a finished report into one JSON document and writes it out as text. ReportJson builds the
 * top level and hands each inquiry to InquiryJson and each doctor verdict to VerdictJson, which in
 * turn lists its problems. The builders only read their input and return new values; output
 * happens in WriteJson alone. Fields appear in the order they are added, because Json is the
 * ordered kind, so moving a statement changes the layout.
 */
#include "JsonReport.h"

#include "tessary.h"

namespace diag {

// Readers must check "ran" first: an inquiry that did not run has "skipped" and "exportMissing"
// but no "result", so the default 0 cannot pass for an answer.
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
    // Starts as an array so that an inquiry without lines gives [] and not null.
    Json lines = Json::array();
    for (const ModuleLine& line : outcome.lines) {
        lines.push_back({{"text", line.text}, {"tag", line.tag}, {"version", line.version}, {"level", line.level}});
    }
    inquiry["lines"] = lines;
    inquiry["console"] = outcome.console;
    inquiry["notes"] = outcome.notes;
    return inquiry;
}

namespace {

Json ProblemJson(const Problem& problem) {
    Json json = {{"rule", problem.rule}, {"verdict", VerdictId(problem.verdict)}, {"reason", problem.reason}};
    if (!problem.fix.empty()) json["fix"] = problem.fix;
    return json;
}

Json VerdictCounts(const std::vector<AreaVerdict>& verdicts) {
    // Starting every count at 0 keeps verdicts that do not occur in the document: two ok and one
    // failure give 2, 0, 1, 0. The keys must match what VerdictId returns, since an unknown key
    // would be added as null and get<int>() throws on null.
    Json counts = {{"ok", 0}, {"warning", 0}, {"failure", 0}, {"not-applicable", 0}};
    for (const AreaVerdict& verdict : verdicts) {
        Json& count = counts[VerdictId(verdict.verdict)];
        count = count.get<int>() + 1;
    }
    return counts;
}

}  // namespace

// "fix" is left out when empty, whereas "problems" is present even as an empty array.
Json VerdictJson(const AreaVerdict& verdict) {
    Json json = {{"area", AreaId(verdict.area)},
                 {"title", AreaTitle(verdict.area)},
                 {"verdict", VerdictId(verdict.verdict)},
                 {"rule", verdict.rule},
                 {"reason", verdict.reason}};
    if (!verdict.fix.empty()) json["fix"] = verdict.fix;
    Json problems = Json::array();
    for (const Problem& problem : verdict.problems) problems.push_back(ProblemJson(problem));
    json["problems"] = problems;
    json["details"] = verdict.details;
    return json;
}

Json ReportJson(const Report& report) {
    // Both arms of each conditional are made Json, so that an empty text becomes a JSON null
    // instead of a string.
    Json document = {{"tool", "tessary-diag"},
                     {"version", TESSARY_MODULE_VERSION},
                     {"schemaVersion", kJsonSchemaVersion},
                     {"command", report.command.empty() ? Json(nullptr) : Json(report.command)},
                     {"module", report.modulePath.empty() ? Json(nullptr) : Json(report.modulePath)},
                     {"machine", MachineJson(report.machine)}};
    // Without a doctor run the role, verdicts and counts are absent, not empty.
    if (report.doctor) {
        const DoctorRun& doctor = *report.doctor;
        document["role"] = {
            {"name", RoleId(doctor.role.role)}, {"inferred", doctor.role.inferred}, {"reason", doctor.role.reason}};
        Json verdicts = Json::array();
        for (const AreaVerdict& verdict : doctor.verdicts) verdicts.push_back(VerdictJson(verdict));
        document["verdicts"] = verdicts;
        document["verdictCounts"] = VerdictCounts(doctor.verdicts);
    }
    Json inquiries = Json::array();
    for (const InquiryOutcome& outcome : report.outcomes) inquiries.push_back(InquiryJson(outcome));
    document["inquiries"] = inquiries;
    document["notes"] = report.notes;
    document["exitCode"] = report.exitCode;
    return document;
}

void WriteJson(Output& out, const Json& document) {
    out.write(document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace diag
