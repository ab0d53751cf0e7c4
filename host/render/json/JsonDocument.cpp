/*
 * Writes a run as one indented JSON document. JsonDocument fills the top level and calls one
 * helper for each nested part; TreeJson follows an inquiry's decoded findings down to their
 * leaves. The ordered JSON type keeps members in the order they are added, so the order of
 * statements here is the order in the output. Some unknown values are written as null while other
 * members are left out, and a reader of the document has to handle both.
 */
#include "JsonDocument.h"

#include <nlohmann/json.hpp>

#include "tessary.h"

namespace diag {
namespace {

using Json = nlohmann::ordered_json;

// What an area decoded, as its tree has it.
Json TreeJson(const Tree& tree) {
    // Lists and members call this function again for each child, so the JSON nests as deep as the
    // tree does.
    switch (tree.kind()) {
        case Tree::Kind::Null:
            return nullptr;
        case Tree::Kind::Boolean:
            return tree.boolean();
        case Tree::Kind::Integer:
            return tree.integer();
        case Tree::Kind::Text:
            return tree.text();
        case Tree::Kind::List: {
            // Made an array explicitly: a default Json is null, and an empty list would then come
            // out as null instead of []. The same holds for object() below and {}.
            Json list = Json::array();
            for (const Tree& item : tree.items()) list.push_back(TreeJson(item));
            return list;
        }
        case Tree::Kind::Members: {
            Json members = Json::object();
            // A member name that occurs twice keeps its first position and takes the later value.
            for (const auto& member : tree.members()) members[member.first] = TreeJson(member.second);
            return members;
        }
    }
    // Reached only when the kind is none of the values above.
    return nullptr;
}

Json InquiryJson(const InquiryOutcome& outcome) {
    Json arguments = Json::object();
    for (const Argument& argument : outcome.arguments) arguments[argument.name] = argument.value;
    Json inquiry = {{"inquiry", outcome.inquiry}, {"exports", outcome.exports}, {"arguments", arguments},
                    {"ran", outcome.ran}, {"durationMs", outcome.durationMs}};
    // A skipped inquiry ends here, with the reason and no result, decoded, lines, console or notes
    // members; a reader should look at "ran" before asking for them.
    if (!outcome.ran) {
        inquiry["skipped"] = outcome.skipped;
        inquiry["exportMissing"] = outcome.exportMissing;
        return inquiry;
    }
    inquiry["finished"] = outcome.finished;
    // null tells a call that did not finish from one that returned 0. The decoded findings are
    // written in both cases, so they must be readable after an unfinished call too.
    inquiry["result"] = outcome.finished ? Json(outcome.result) : Json(nullptr);
    inquiry["decoded"] = TreeJson(outcome.decoded->tree());
    Json lines = Json::array();
    for (const ModuleLine& line : outcome.lines) {
        lines.push_back({{"text", line.text}, {"tag", line.tag}, {"version", line.version}, {"level", line.level}});
    }
    inquiry["lines"] = lines;
    inquiry["console"] = outcome.console;
    inquiry["notes"] = outcome.notes;
    return inquiry;
}

Json MachineJson(const MachineFacts& facts) {
    Json machine = {{"computerName", facts.computerName},
                    {"windowsVersion", facts.windowsVersion},
                    {"processorIdentifier", facts.processorIdentifier},
                    {"windows64Bit", facts.windows64Bit},
                    {"time", facts.time},
                    {"moduleVersion", facts.moduleVersion.empty() ? Json(nullptr) : Json(facts.moduleVersion)},
                    {"hostVersion", facts.hostVersion}};
    // Left out when the module's view is not known, so absence and false mean different things.
    if (facts.moduleSees64Bit) machine["moduleSees64Bit"] = *facts.moduleSees64Bit;
    return machine;
}

Json ProblemJson(const Problem& problem) {
    Json json = {{"rule", problem.rule}, {"verdict", VerdictId(problem.verdict)}, {"reason", problem.reason}};
    // "fix" and "ignored" appear only when they say something: no "ignored" member means that the
    // problem was not ignored.
    if (!problem.fix.empty()) json["fix"] = problem.fix;
    if (problem.ignored) json["ignored"] = true;
    return json;
}

Json VerdictCounts(const std::vector<AreaVerdict>& verdicts) {
    // All four start at 0, so each is present even when no area has that verdict: two ok and one
    // warning give 2, 1, 0, 0. The names must match VerdictId's, for an id not listed here would
    // create a null member, and get<int>() on that throws.
    Json counts = {{"ok", 0}, {"warning", 0}, {"failure", 0}, {"not-applicable", 0}};
    for (const AreaVerdict& verdict : verdicts) {
        Json& count = counts[VerdictId(verdict.verdict)];
        count = count.get<int>() + 1;
    }
    // The loop has already counted ignored areas under their verdicts, so "accepted" takes nothing
    // off those numbers.
    const int accepted = AcceptedCount(verdicts);
    if (accepted > 0) counts["accepted"] = accepted;
    return counts;
}

Json VerdictJson(const AreaVerdict& verdict) {
    Json json = {{"area", AreaId(verdict.area)},
                 {"title", AreaTitle(verdict.area)},
                 {"verdict", VerdictId(verdict.verdict)},
                 {"rule", verdict.rule},
                 {"reason", verdict.reason}};
    if (!verdict.fix.empty()) json["fix"] = verdict.fix;
    if (verdict.ignored) json["ignored"] = true;
    Json problems = Json::array();
    // Lists the problems from the first on, unlike the HTML row, which starts at the second.
    for (const Problem& problem : verdict.problems) problems.push_back(ProblemJson(problem));
    json["problems"] = problems;
    json["details"] = verdict.details;
    return json;
}

}  // namespace

std::string JsonDocument(const RunResult& run) {
    Json document = {{"tool", "tessary-diag"},
                     {"version", TESSARY_RELEASE_VERSION},
                     {"schemaVersion", kJsonSchemaVersion},
                     {"command", run.command.empty() ? Json(nullptr) : Json(run.command)},
                     {"module", run.modulePath.empty() ? Json(nullptr) : Json(run.modulePath)},
                     {"machine", MachineJson(run.machine)}};
    // Without a judgement the members role, verdicts and verdictCounts are missing altogether, not
    // null.
    if (run.doctor) {
        const Judgement& doctor = *run.doctor;
        document["role"] = {
            {"name", RoleId(doctor.role.role)}, {"inferred", doctor.role.inferred}, {"reason", doctor.role.reason}};
        Json verdicts = Json::array();
        for (const AreaVerdict& verdict : doctor.verdicts) verdicts.push_back(VerdictJson(verdict));
        document["verdicts"] = verdicts;
        document["verdictCounts"] = VerdictCounts(doctor.verdicts);
    }
    Json inquiries = Json::array();
    for (const InquiryOutcome& outcome : run.outcomes) inquiries.push_back(InquiryJson(outcome));
    document["inquiries"] = inquiries;
    document["notes"] = run.notes;
    document["exitCode"] = run.exitCode;
    document["durationMs"] = run.durationMs;
    // Indents by two and leaves characters beyond ASCII as UTF-8. With the replace handler, bytes
    // that are not valid UTF-8 come out as U+FFFD; the default handler would throw and the whole
    // document would be lost.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace diag
