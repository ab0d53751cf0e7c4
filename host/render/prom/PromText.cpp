#include "PromText.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ExitCodes.h"

namespace diag {
namespace {

// The states of an area, as a state set has them: every area gets a series
// for each, 1 for its state and 0 for the rest. An area whose warnings and
// failures were all accepted with --ignore is in a state of its own, so that
// an alert on failure does not fire for what the administrator accepted.
struct Status {
    Verdict verdict;
    bool accepted;
    const char* name;
};
const Status kStatuses[] = {
    {Verdict::Ok, false, "ok"},
    {Verdict::Warning, false, "warning"},
    {Verdict::Failure, false, "failure"},
    {Verdict::NotApplicable, false, "not_applicable"},
    {Verdict::Warning, true, "accepted"},
    {Verdict::Failure, true, "accepted"},
};

const char* StatusName(Verdict verdict, bool accepted) {
    for (const Status& status : kStatuses) {
        if (status.verdict == verdict && status.accepted == accepted) return status.name;
    }
    return "";
}

// A problem's verdict as its series names it.
const char* VerdictName(Verdict verdict) { return StatusName(verdict, false); }

// Each state's name once, in the table's order.
std::vector<const char*> StatusNames() {
    std::vector<const char*> names;
    for (const Status& status : kStatuses) {
        bool known = false;
        for (const char* name : names) known = known || std::string(name) == status.name;
        if (!known) names.push_back(status.name);
    }
    return names;
}

struct FamilyName {
    const char* name;
    // Written as it stands, without escaping, so it must hold no line feed or backslash.
    const char* help;
};

const FamilyName kAreaStatus = {
    "tessary_doctor_area_status",
    "The doctor's verdict on each area: 1 for its status, 0 for the other statuses; accepted: its warnings and "
    "failures were all accepted with --ignore."};
const FamilyName kProblem = {"tessary_doctor_problem",
                             "Each warning or failure rule of the doctor that holds, by area: always 1; "
                             "accepted=\"true\" on those accepted with --ignore."};
const FamilyName kLastRun = {"tessary_doctor_last_run_timestamp_seconds",
                             "When the doctor's run ended, in seconds since 1970-01-01 UTC."};
const FamilyName kDuration = {"tessary_doctor_duration_seconds", "How long the doctor's run took, in seconds."};
const FamilyName kInfo = {"tessary_info",
                          "The versions of tessary-diag and Tessary.dll, and the role the machine was judged by: always 1."};
const FamilyName kInUse = {"tessary_key_licences_in_use",
                           "Licences in use on each key of the key server's document, by serial number and type code "
                           "(reader_serial: as the readers cut it; occurrence: a serial listed again)."};
const FamilyName kLimit = {"tessary_key_licences_limit",
                           "The hard limit of licences of each key of the key server's document, by serial number and "
                           "type code (reader_serial: as the readers cut it; occurrence: a serial listed again)."};

// A label value as the text format has it: backslash, quote and line feed
// escaped.
std::string Escaped(const std::string& value) {
    std::string out;
    // Going byte by byte is sound for UTF-8: none of the three escaped characters occurs inside a
    // multi-byte sequence.
    for (const char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

using Labels = std::vector<std::pair<const char*, std::string>>;

std::string LabelText(const Labels& labels) {
    if (labels.empty()) return {};
    std::string text = "{";
    for (const auto& label : labels) {
        // A size above 1 means a label already follows the brace. Serial A1 with type VTX gives
        // {serial="A1",type="VTX"}.
        text += (text.size() > 1 ? "," : "") + std::string(label.first) + "=\"" + Escaped(label.second) + "\"";
    }
    return text + "}";
}

std::string Number(double value) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.3f", value);
    // snprintf returns the length the whole number needs, so a cut-off number is caught here: 1e70
    // needs 71 digits and ".000", 75 characters for a buffer of 64.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return "NaN";  // the format's "not known"
    return std::string(text, static_cast<std::size_t>(length));
}

// One metric: its HELP and TYPE, then each label set once; a family without
// samples is left out whole.
class Family {
public:
    explicit Family(const FamilyName& name) : name_(name.name), help_(name.help) {}
    Family(const char* name, std::string help) : name_(name), help_(std::move(help)) {}
    void add(const Labels& labels, const std::string& value) {
        const std::string series = LabelText(labels);
        if (!seen_.insert(series).second) return;
        samples_ += name_ + series + " " + value + "\n";
    }
    void writeTo(std::string& text) const {
        if (samples_.empty()) return;
        text += std::string("# HELP ") + name_ + " " + help_ + "\n";
        text += std::string("# TYPE ") + name_ + " gauge\n";
        text += samples_;
    }

private:
    std::string name_;
    std::string help_;
    std::set<std::string> seen_;
    std::string samples_;
};

void DrawJudgement(const Judgement& judgement, Family& status, Family& problem) {
    static const std::vector<const char*> kNames = StatusNames();
    for (const AreaVerdict& verdict : judgement.verdicts) {
        const std::string state = StatusName(verdict.verdict, verdict.ignored);
        for (const char* name : kNames) {
            status.add({{"area", AreaId(verdict.area)}, {"status", name}}, state == name ? "1" : "0");
        }
        for (const Problem& held : verdict.problems) {
            Labels labels = {{"area", AreaId(verdict.area)}, {"rule", held.rule}, {"verdict", VerdictName(held.verdict)}};
            // Only on the accepted: every other series stays as it was.
            if (held.ignored) labels.emplace_back("accepted", "true");
            problem.add(labels, "1");
        }
    }
}

// Each key's series, labelled by its document's whole serial number: keys
// whose serials the readers cut alike, and a serial the document lists
// twice, stay apart (the second and later of one serial and type by
// `occurrence`); the readers' cut serial is `reader_serial` where it differs.
class KeySeries {
public:
    KeySeries(Family& inUse, Family& limit) : inUse_(inUse), limit_(limit) {}
    void draw(const std::string& serial, const std::string& readerSerial, const std::string& typeCode,
              const KeyLicences& usage) {
        Labels labels = {{"serial", serial}, {"type", typeCode}};
        if (readerSerial != serial) labels.emplace_back("reader_serial", readerSerial);
        const int occurrence = ++seen_[{serial, typeCode}];
        if (occurrence > 1) labels.emplace_back("occurrence", std::to_string(occurrence));
        if (usage.inUse) inUse_.add(labels, std::to_string(*usage.inUse));
        if (usage.hardLimit) limit_.add(labels, std::to_string(*usage.hardLimit));
    }

private:
    Family& inUse_;
    Family& limit_;
    std::map<std::pair<std::string, std::string>, int> seen_;
};

// Each stored key's licences, the document's whole counts where its full
// reading found the key; a key of a known type that the readers left out
// still holds licences on the server.
void DrawKeys(const Decoded& reading, Family& inUse, Family& limit) {
    KeySeries series(inUse, limit);
    for (const KeyLicences& key : reading.licences()) {
        series.draw(key.serialNumber, key.readerSerial, key.typeCode, key);
    }
}

}  // namespace

std::string PromText(const RunResult& run, const RunClock& clock) {
    Family status(kAreaStatus);
    Family problem(kProblem);
    if (run.doctor) DrawJudgement(*run.doctor, status, problem);
    Family exitCode("tessary_doctor_exit_code", "The doctor's exit code: " + JudgedExitCodesLine() + ".");
    exitCode.add({}, std::to_string(run.exitCode));
    Family lastRun(kLastRun);
    lastRun.add({}, Number(clock.endedAt));
    Family duration(kDuration);
    duration.add({}, Number(clock.duration));
    Family info(kInfo);
    info.add({{"version", run.machine.hostVersion},
              {"module_version", run.machine.moduleVersion},
              {"role", run.doctor ? RoleId(run.doctor->role.role) : ""}},
             "1");
    Family inUse(kInUse);
    Family limit(kLimit);
    // The keys the doctor judged: those of the last keys inquiry, if it ran.
    const InquiryOutcome* keys = nullptr;
    for (const InquiryOutcome& outcome : run.outcomes) {
        if (outcome.decoded->readsKeys()) keys = &outcome;
    }
    if (keys != nullptr && keys->ran) DrawKeys(*keys->decoded, inUse, limit);
    std::string text;
    for (const Family* family : {&status, &problem, &exitCode, &lastRun, &duration, &info, &inUse, &limit}) {
        family->writeTo(text);
    }
    return text;
}

}  // namespace diag
