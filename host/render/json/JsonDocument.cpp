#include "JsonDocument.h"

#include <nlohmann/json.hpp>

#include "ModuleContract.h"
#include "tessary.h"

namespace diag {
namespace {

using Json = nlohmann::ordered_json;

template <class T>
Json OrNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json Text(const char* text) { return text != nullptr ? Json(text) : Json(nullptr); }

Json CountsJson(const std::array<int, 3>& byType) {
    Json counts = Json::object();
    for (std::size_t i = 0; i < byType.size(); ++i) counts[kKeyTypes[i].typeCode] = byType[i];
    return counts;
}

Json Decoded(const DriverStatus& d) {
    Json bits = Json::array();
    for (const DriverBit& bit : d.bits) {
        bits.push_back({{"name", bit.name}, {"bit", bit.bit}, {"set", bit.set}, {"meaning", bit.meaning}});
    }
    Json decoded = {{"bits", bits}};
    if (d.deviceOpened) decoded["device"] = *d.deviceOpened ? "opened" : "not opened";
    if (d.systemDriverVersion) decoded["systemDriverVersion"] = *d.systemDriverVersion;
    decoded["usbRegistration"] = d.usbRegistration;
    decoded["processorIdentifier"] = d.processorIdentifier;
    decoded["windows64Bit"] = d.windows64Bit;
    return decoded;
}

Json Decoded(const ServiceStatus& s) {
    Json decoded = {{"service", Text(s.service)}, {"outcome", s.outcome}};
    if (s.state) {
        decoded["state"] = *s.state;
        decoded["stateName"] = s.stateName;
    }
    decoded["meaning"] = s.meaning;
    if (s.systemText) decoded["systemText"] = *s.systemText;
    return decoded;
}

Json Decoded(const EnvironmentValue& e) {
    Json decoded = {{"variable", e.variable}, {"set", e.set}};
    if (e.value) decoded["value"] = *e.value;
    return decoded;
}

Json LookupJson(const HostLookup& lookup) {
    Json found = {{"resolved", lookup.resolved}};
    if (lookup.resolved) {
        found["addresses"] = lookup.addresses;
    } else {
        found["error"] = lookup.error;
        found["systemText"] = lookup.systemText;
    }
    return found;
}

// The outcomes' names, in ProbeOutcome's order.
constexpr const char* kProbeOutcomes[] = {"unresolved", "resolver-silent", "refused", "no-connection",
                                          "silent",     "slow",            "answered", "failed",
                                          "head-too-long", "too-long"};

Json ProbeJson(const ServerProbe& probe) {
    Json json = {{"outcome", kProbeOutcomes[static_cast<int>(probe.outcome)]},
                 {"bytes", probe.bytes},
                 {"readingMs", probe.readingMs}};
    if (probe.outcome == ProbeOutcome::Failed || probe.outcome == ProbeOutcome::Refused) {
        json["error"] = probe.error;
        json["systemText"] = probe.systemText;
    }
    return json;
}

Json Decoded(const ServerAnswer& s) {
    Json decoded = {{"resultName", s.resultName}, {"meaning", s.meaning},   {"port", s.port},
                    {"address", s.address}, {"document", s.document}};
    if (s.serverVersion) decoded["serverVersion"] = *s.serverVersion;
    if (s.keyCounts) decoded["keyCounts"] = CountsJson(*s.keyCounts);
    if (s.lookup) decoded["lookup"] = LookupJson(*s.lookup);
    if (s.why) decoded["why"] = *s.why;
    decoded["deadlineSeconds"] = s.deadlineSeconds;
    if (s.probe) decoded["probe"] = ProbeJson(*s.probe);
    return decoded;
}

Json ValuesJson(const DocumentValues& key) {
    return {{"position", key.position},          {"keyType", key.keyType},       {"serialNumber", key.serialNumber},
            {"hardLimit", key.hardLimit},        {"licenseInUse", key.licenseInUse},
            {"partNumber", key.partNumber}};
}

Json RecordJson(const KeyRecord& key) {
    Json record = {{"serialNumber", key.serialNumber},
                   {"typeCode", key.typeCode},
                   {"hardLimit", key.hardLimit},
                   {"licenseInUse", key.licenseInUse},
                   {"partNumber", key.partNumber},
                   {"usage", {{"inUse", OrNull(key.usage.inUse)},
                              {"hardLimit", OrNull(key.usage.hardLimit)},
                              {"from", key.usage.from}}}};
    if (!key.compared) return record;
    record["document"] = key.document ? ValuesJson(*key.document) : Json(nullptr);
    Json cut = Json::array();
    for (const FieldCut& field : key.cut) cut.push_back({{"field", field.field}, {"why", field.why}});
    record["cut"] = cut;
    return record;
}

Json DroppedJson(const DroppedKey& dropped) {
    const DocumentValues& key = dropped.key;
    return {{"position", key.position},
            {"keyType", key.keyType},
            {"typeCode", Text(dropped.typeCode)},
            {"serialNumber", key.serialNumber},
            {"hardLimit", key.hardLimit},
            {"licenseInUse", key.licenseInUse},
            {"partNumber", key.partNumber},
            {"reason", dropped.reason},
            {"why", dropped.why}};
}

Json Decoded(const KeysReading& k) {
    Json keys = Json::array();
    for (const KeyRecord& key : k.keys) keys.push_back(RecordJson(key));
    Json decoded = {{"document", k.document},
                    {"documentWritten", k.documentWritten.empty() ? Json(nullptr) : Json(k.documentWritten)},
                    {"documentSource", k.documentSource.empty() ? Json(nullptr) : Json(k.documentSource)},
                    {"serverVersion", k.serverVersion},
                    {"count", k.keys.size()},
                    {"keys", keys},
                    {"keyCounts", CountsJson(k.keyCounts)}};
    const ReadingInFull& reading = k.fullReading;
    if (!reading.read) {
        decoded["fullReading"] = {{"read", false}, {"failure", reading.failure}};
        return decoded;
    }
    decoded["fullReading"] = {{"read", true}, {"keys", reading.keys}, {"serverVersion", OrNull(reading.serverVersion)}};
    Json dropped = Json::array();
    for (const DroppedKey& key : k.dropped) dropped.push_back(DroppedJson(key));
    decoded["dropped"] = dropped;
    // A hostile document holds hundreds of thousands of keys: the list
    // stops at the document's first kMostKeptKeys, the count covers all.
    decoded["droppedCount"] = k.droppedCount;
    decoded["droppedCut"] = k.droppedCount > k.dropped.size();
    if (k.serverVersionCut) {
        decoded["serverVersionCut"] = {{"document", k.serverVersionCut->document}, {"why", k.serverVersionCut->why}};
    }
    return decoded;
}

Json InquiryJson(const InquiryOutcome& outcome) {
    Json arguments = Json::object();
    for (const Argument& argument : outcome.arguments) arguments[argument.name] = argument.value;
    Json inquiry = {{"inquiry", outcome.inquiry}, {"exports", outcome.exports}, {"arguments", arguments},
                    {"ran", outcome.ran}, {"durationMs", outcome.durationMs}};
    if (!outcome.ran) {
        inquiry["skipped"] = outcome.skipped;
        inquiry["exportMissing"] = outcome.exportMissing;
        return inquiry;
    }
    inquiry["finished"] = outcome.finished;
    inquiry["result"] = outcome.finished ? Json(outcome.result) : Json(nullptr);
    inquiry["decoded"] = std::visit([](const auto& findings) { return Decoded(findings); }, outcome.findings);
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
    if (facts.moduleSees64Bit) machine["moduleSees64Bit"] = *facts.moduleSees64Bit;
    return machine;
}

Json ProblemJson(const Problem& problem) {
    Json json = {{"rule", problem.rule}, {"verdict", VerdictId(problem.verdict)}, {"reason", problem.reason}};
    if (!problem.fix.empty()) json["fix"] = problem.fix;
    if (problem.ignored) json["ignored"] = true;
    return json;
}

Json VerdictCounts(const std::vector<AreaVerdict>& verdicts) {
    Json counts = {{"ok", 0}, {"warning", 0}, {"failure", 0}, {"not-applicable", 0}};
    for (const AreaVerdict& verdict : verdicts) {
        Json& count = counts[VerdictId(verdict.verdict)];
        count = count.get<int>() + 1;
    }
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
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace diag
