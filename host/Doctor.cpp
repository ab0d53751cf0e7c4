/*
 * Condenses the outcomes of the inquiries into one Findings record and judges it area by area for
 * a role. GatherFindings has to come first, since both ChooseRole and Judge read its record; Judge
 * also needs the role that ChooseRole settles. JudgeArea runs through the table from DoctorRules,
 * collects the warnings and failures that hold and puts the worst in front. The texts of the rules
 * are filled from the same record by FillText. Small tables tie areas, roles and verdicts to their
 * printed names.
 */
#include "Doctor.h"

#include "DoctorRules.h"
#include "Inquiries.h"
#include "Meanings.h"
#include "tessary.h"

namespace diag {
namespace {

// A missing member and one that is not a string both give the empty text, so the gatherers need no
// checks of their own.
std::string Text(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool BitSet(const InquiryOutcome& outcome, int bit) { return outcome.ran && (outcome.result & bit) != 0; }

// Called once per outcome. The ran flag follows the latest outcome, while exportMissing stays set
// once seen and the first non-empty skip reason is kept.
template <class F>
void NoteRun(F& finding, const InquiryOutcome& outcome) {
    finding.ran = outcome.ran;
    finding.exportMissing = finding.exportMissing || outcome.exportMissing;
    if (finding.skipped.empty()) finding.skipped = outcome.skipped;
}

// The driver findings come from several outcomes, told apart by their kind argument. Whatever ran
// is recorded, but d.ran needs at least one driver outcome and all of them run: with three asked
// and two run it stays false, and the rules then treat the recorded flags as unknown.
void GatherDrivers(DriverFindings& d, const std::vector<InquiryOutcome>& outcomes) {
    int ran = 0;
    int asked = 0;
    for (const InquiryOutcome& outcome : outcomes) {
        if (outcome.inquiry != "drivers") continue;
        ++asked;
        d.exportMissing = d.exportMissing || outcome.exportMissing;
        if (d.skipped.empty()) d.skipped = outcome.skipped;
        if (!outcome.ran) continue;
        ++ran;
        const std::string kind = Text(outcome.arguments, "kind");
        if (kind == "usb") d.usbFile = BitSet(outcome, DriverFileFound);
        if (kind == "parallel") d.parallelFile = BitSet(outcome, DriverFileFound);
        if (kind != "all") continue;
        const Json& decoded = outcome.decoded;
        d.systemDriverKey = BitSet(outcome, SystemDriverKeyFound);
        d.systemDriverVersion = Text(decoded, "systemDriverVersion");
        d.deviceOpened = Text(decoded, "device") == "opened";
        // Here the finding is the absence of a line: the key counts as registered unless the
        // module sent kNotRegisteredLine.
        d.usbKeyRegistered = !HasLine(outcome.lines, kNotRegisteredLine);
        d.usbRegistration = Text(decoded, "usbRegistration");
        d.processorIdentifier = Text(decoded, "processorIdentifier");
        d.windows64 = decoded.value("windows64Bit", false);
        // Any note text means the module took the machine for the other kind; the flags for the
        // driver files then speak of other files than the ones this Windows uses.
        d.kindMisread = !MachineKindNote(d.processorIdentifier, d.windows64).empty();
    }
    d.ran = asked > 0 && ran == asked;
}

// When the inquiry did not run, outcome stays empty, which matches none of the outcome names the
// rules and ChooseRole compare with.
void GatherService(ServiceFindings& s, const InquiryOutcome& outcome) {
    NoteRun(s, outcome);
    if (!outcome.ran) return;
    const Json& decoded = outcome.decoded;
    s.outcome = Text(decoded, "outcome");
    s.state = decoded.value("state", 0L);
    s.stateName = Text(decoded, "stateName");
    s.meaning = Text(decoded, "meaning");
}

void GatherServer(ServerFindings& s, const InquiryOutcome& outcome) {
    NoteRun(s, outcome);
    // Read before the ran check: ChooseRole and the {setxHost} placeholder use the host even when
    // the inquiry did not run.
    s.host = Text(outcome.arguments, "host");
    s.keyType = Text(outcome.arguments, "keyType");
    if (!outcome.ran) return;
    const Json& decoded = outcome.decoded;
    s.result = outcome.result;
    s.port = decoded.value("port", 0);
    s.hostTooLong = decoded.value("hostTooLong", false);
    const auto lookup = decoded.find("lookup");
    // nameResolves has three states. It stays empty without a lookup that says resolved or not,
    // and the rules keep that apart from a lookup that failed.
    if (lookup != decoded.end() && lookup->contains("resolved")) s.nameResolves = lookup->value("resolved", false);
    s.why = Text(decoded, "why");
    s.document = Text(decoded, "document");
    s.version = Text(decoded, "serverVersion");
    const auto counts = decoded.find("keyCounts");
    // The position in kKeyTypeCodes is the position in keyCounts, and KeysByType reads them back
    // in the same pairing. A type without a count gives 0.
    for (int i = 0; i < 3 && counts != decoded.end(); ++i) s.keyCounts[i] = counts->value(kKeyTypeCodes[i], 0);
}

// Only a JSON integer counts. A count given as the string "12" or as 1.5 gives an empty optional,
// which the rules read as unknown, whereas 0 remains a real count.
std::optional<long long> Number(const Json& usage, const char* name) {
    const auto it = usage.find(name);
    if (it == usage.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<long long>();
}

void GatherKeys(KeysFindings& k, const InquiryOutcome& outcome) {
    NoteRun(k, outcome);
    if (!outcome.ran) return;
    const Json& decoded = outcome.decoded;
    for (const Json& key : decoded.value("keys", Json::array())) {
        KeyUsage usage;
        usage.serialNumber = Text(key, "serialNumber");
        usage.typeCode = Text(key, "typeCode");
        usage.partNumber = Text(key, "partNumber");
        const auto numbers = key.find("usage");
        if (numbers != key.end()) {
            usage.inUse = Number(*numbers, "inUse");
            usage.hardLimit = Number(*numbers, "hardLimit");
        }
        k.keys.push_back(usage);
    }
    // A key of a known type that the readers left out still holds licences
    // on the server; the full reading gives its counts.
    for (const Json& key : decoded.value("dropped", Json::array())) {
        if (!key.contains("typeCode") || !key["typeCode"].is_string()) continue;
        KeyUsage usage;
        usage.serialNumber = Text(key, "serialNumber");
        usage.typeCode = Text(key, "typeCode");
        usage.partNumber = Text(key, "partNumber");
        usage.inUse = LicenceCount(Text(key, "licenseInUse"));
        usage.hardLimit = LicenceCount(Text(key, "hardLimit"));
        usage.dropped = Text(key, "why");
        k.keys.push_back(usage);
    }
}

// The value of the enumerator is the index into Findings::notes, which has five places; a new Area
// needs a sixth.
int AreaIndex(Area area) { return static_cast<int>(area); }

void AddNotes(std::vector<std::string>& notes, const InquiryOutcome& outcome) {
    for (const std::string& note : outcome.notes) {
        bool known = false;
        for (const std::string& kept : notes) known = known || kept == note;
        if (!known) notes.push_back(note);  // the three driver inquiries share some
    }
}

// --- the details: what the findings show, one line each ---

std::string Presence(bool present) { return present ? "present" : "absent"; }

std::vector<std::string> DriverDetails(const Findings& f) {
    const DriverFindings& d = f.drivers;
    std::vector<std::string> details;
    if (!d.ran) return details;
    // The names filled in here follow the real kind of Windows. After a misreading the flags
    // belong to the other kind's files, so the line would pair a name with the wrong answer.
    if (!d.kindMisread) {
        details.push_back(FillText("{usbFile} (USB): ", f, Role::Local) + Presence(d.usbFile) +
                          FillText("; {parallelFile} (parallel): ", f, Role::Local) + Presence(d.parallelFile) +
                          " (System32\\drivers)");
    }
    details.push_back(d.systemDriverKey ? "system driver: version \"" + d.systemDriverVersion + "\""
                                        : std::string("system driver: no registry key"));
    details.push_back(std::string("device \\\\.\\OSTLDRV1: ") + (d.deviceOpened ? "opens" : "does not open"));
    details.push_back("USB registration: " + d.usbRegistration);
    details.push_back("processor identifier \"" + d.processorIdentifier + "\"; Windows is " +
                      (d.windows64 ? "64-bit" : "32-bit"));
    return details;
}

std::string ServiceDetail(const ServiceFindings& s, const char* name) {
    if (!s.ran) return std::string(name) + ": not asked";
    if (s.outcome == "state") return std::string(name) + ": " + s.meaning + " (" + s.stateName + ")";
    return std::string(name) + ": " + s.meaning;
}

// Gives two lines in every case, unlike the other areas, which show no findings for an inquiry
// that did not run.
std::vector<std::string> ServiceDetails(const Findings& f) {
    return {ServiceDetail(f.keysServer, kKeysServer.serviceName),
            ServiceDetail(f.protectionServer, kProtectionServer.serviceName)};
}

std::vector<std::string> EnvironmentDetails(const Findings& f) {
    if (!f.environment.ran) return {};
    return {f.environment.set ? "KHX_HOST = \"" + f.environment.value + "\"" : std::string("KHX_HOST is not set")};
}

std::vector<std::string> ServerDetails(const Findings& f) {
    const ServerFindings& s = f.server;
    if (!s.ran) return {};
    std::vector<std::string> details = {"asked " + s.document};
    const ServerResultMeaning* meaning = FindServerResult(s.result);
    details.push_back("result " + std::to_string(s.result) + ": " +
                      (meaning != nullptr ? meaning->meaning : "a result the module does not define"));
    if (!s.why.empty()) details.push_back(s.why);
    if (s.result == TESSARY_SERVER_OK) {
        details.push_back("server version: \"" + s.version + "\"");
        details.push_back(FillText("keys by type code: {keysByType}", f, Role::Client));
    }
    return details;
}

std::string UsageText(const std::optional<long long>& number) { return number ? std::to_string(*number) : "?"; }

std::vector<std::string> KeyDetails(const Findings& f) {
    std::vector<std::string> details;
    for (const KeyUsage& key : f.keys.keys) {
        details.push_back(key.serialNumber + " " + key.typeCode + ": " + UsageText(key.inUse) + " of " +
                          UsageText(key.hardLimit) + " in use (part " + key.partNumber +
                          (key.dropped.empty() ? ")" : "; the module's readers left it out: " + key.dropped + ")"));
    }
    return details;
}

std::vector<std::string> Details(Area area, const Findings& f) {
    std::vector<std::string> details;
    switch (area) {
        case Area::Drivers:
            details = DriverDetails(f);
            break;
        case Area::Services:
            details = ServiceDetails(f);
            break;
        case Area::Environment:
            details = EnvironmentDetails(f);
            break;
        case Area::Server:
            details = ServerDetails(f);
            break;
        case Area::Keys:
            details = KeyDetails(f);
            break;
    }
    for (const std::string& note : f.notes[AreaIndex(area)]) details.push_back("note: " + note);
    return details;
}

bool IsProblem(Verdict verdict) { return verdict == Verdict::Warning || verdict == Verdict::Failure; }

// Tries every rule of the area instead of stopping at the first that holds. Warnings and failures
// are all collected; of the ok and not applicable rules only the first counts, and only if no
// problem was found. The order of the table therefore decides both that fallback and the headline
// among equally bad problems. If nothing holds, the verdict stays NotApplicable with an empty
// reason.
AreaVerdict JudgeArea(Area area, const Findings& findings, Role role) {
    AreaVerdict judged;
    judged.area = area;
    const DoctorRule* fallback = nullptr;
    for (const DoctorRule& rule : DoctorRules()) {
        const std::optional<Verdict>& cell = rule.byRole[static_cast<int>(role)];
        // An empty cell takes the rule out for this role before its condition is asked, and it has
        // to be tested before *cell is read below.
        if (rule.area != area || !cell || !rule.holds(findings)) continue;
        if (IsProblem(*cell)) {
            judged.problems.push_back({rule.id, *cell, FillText(rule.reason, findings, role),
                                       rule.fix != nullptr ? FillText(rule.fix, findings, role) : std::string()});
        } else if (fallback == nullptr) {
            fallback = &rule;
        }
    }
    // The headline: the first of the worst problems, else the first ok or
    // not applicable rule that holds.
    const Problem* worst = nullptr;
    for (const Problem& problem : judged.problems) {
        // Strictly greater, so the first of equals stays in front: of a warning, failure A and
        // failure B, failure A wins. The comparison rests on Verdict being declared in order of
        // severity.
        if (worst == nullptr || problem.verdict > worst->verdict) worst = &problem;
    }
    if (worst != nullptr) {
        judged.verdict = worst->verdict;
        judged.rule = worst->rule;
        judged.reason = worst->reason;
        judged.fix = worst->fix;
        // Copied first because erase moves the later problems down, after which worst would point
        // at another one. The problems W1, F1, W2 become F1, W1, W2, and the report relies on the
        // headline being at index 0.
        const Problem headline = *worst;
        judged.problems.erase(judged.problems.begin() + (worst - judged.problems.data()));
        judged.problems.insert(judged.problems.begin(), headline);
    } else if (fallback != nullptr) {
        judged.verdict = *fallback->byRole[static_cast<int>(role)];
        judged.rule = fallback->id;
        judged.reason = FillText(fallback->reason, findings, role);
    }
    judged.details = Details(area, findings);
    return judged;
}

const Area kAreas[] = {Area::Drivers, Area::Services, Area::Environment, Area::Server, Area::Keys};

struct AreaName {
    Area area;
    const char* id;
    const char* title;
    const char* inquiry;  // the inquiries of the area, by their name
};

const AreaName kAreaNames[] = {
    {Area::Drivers, "drivers", "Key drivers", "drivers"},
    {Area::Services, "services", "Key-server services", "service"},
    {Area::Environment, "environment", "KHX_HOST", "env"},
    {Area::Server, "server", "Network key server", "server"},
    {Area::Keys, "keys", "Stored keys", "keys"},
};

const AreaName& NameOf(Area area) {
    for (const AreaName& name : kAreaNames) {
        if (name.area == area) return name;
    }
    return kAreaNames[0];
}

}  // namespace

// The drivers are gathered in one pass of their own, because d.ran depends on all their outcomes
// together. The other outcomes are sent to their area by inquiry name; an inquiry that is not in
// the list leaves the defaults of its findings, which count as not run.
Findings GatherFindings(const std::vector<InquiryOutcome>& outcomes) {
    Findings f;
    GatherDrivers(f.drivers, outcomes);
    for (const InquiryOutcome& outcome : outcomes) {
        // The doctor reads the driver files through the parallel and USB
        // inquiries and judges the machine-kind trap by its own rule: the
        // driver inquiries' notes would only repeat that.
        for (const Area area : kAreas) {
            if (area != Area::Drivers && InquiryBelongsTo(outcome, area)) AddNotes(f.notes[AreaIndex(area)], outcome);
        }
        if (outcome.inquiry == "service") {
            // The service is recognised by address, so SelectedService has to return a pointer to
            // kKeysServer or kProtectionServer itself, not to a copy.
            const ServiceIdentity* service = SelectedService(Text(outcome.arguments, "text"));
            if (service == &kKeysServer) GatherService(f.keysServer, outcome);
            if (service == &kProtectionServer) GatherService(f.protectionServer, outcome);
        } else if (outcome.inquiry == "env") {
            NoteRun(f.environment, outcome);
            f.environment.set = outcome.ran && outcome.decoded.value("set", false);
            f.environment.value = Text(outcome.decoded, "value");
        } else if (outcome.inquiry == "server") {
            GatherServer(f.server, outcome);
        } else if (outcome.inquiry == "keys") {
            GatherKeys(f.keys, outcome);
        }
    }
    f.keysServer.name = kKeysServer.serviceName;
    f.protectionServer.name = kProtectionServer.serviceName;
    return f;
}

namespace {

// Each role's name (--role, the JSON and the reports) and how the reasons call it.
const struct RoleName {
    Role role;
    const char* id;
    const char* noun;
} kRoleNames[] = {
    {Role::Client, "client", "a client"},
    {Role::Server, "server", "a key server"},
    {Role::Local, "local", "a machine with a local key"},
};

const RoleName& NameOf(Role role) {
    for (const RoleName& name : kRoleNames) {
        if (name.role == role) return name;
    }
    return kRoleNames[0];
}

}  // namespace

// A name that matches no role, auto among them, leads to inference, in which the first clue wins.
// A machine with the keys server installed and KHX_HOST set becomes a server, although the
// variable alone would make it a client.
RoleChoice ChooseRole(const std::string& name, const Findings& f) {
    for (const RoleName& given : kRoleNames) {
        if (name == given.id) return {given.role, false, "given with --role"};
    }
    const std::string& outcome = f.keysServer.outcome;
    if (outcome == "state" || outcome == "status-unreadable") {
        return {Role::Server, true, std::string("the keys server (") + kKeysServer.serviceName + ") is installed"};
    }
    if (f.environment.set && !f.environment.value.empty()) {
        return {Role::Client, true, "KHX_HOST is set, and no keys server is installed"};
    }
    // KHX_HOST gave no name at this point, so the host asked came from --server.
    if (!f.server.host.empty()) {
        return {Role::Client, true, "a key server was named with --server, and no keys server is installed"};
    }
    return {Role::Local, true, "no keys server is installed and KHX_HOST is not set: the key is to be on this machine"};
}

std::vector<AreaVerdict> Judge(const Findings& findings, Role role) {
    std::vector<AreaVerdict> verdicts;
    for (const Area area : kAreas) verdicts.push_back(JudgeArea(area, findings, role));
    return verdicts;
}

// Looking at the headline verdict is enough, because JudgeArea puts the worst problem there.
// Warnings do not count.
bool AnyFailed(const std::vector<AreaVerdict>& verdicts) {
    for (const AreaVerdict& verdict : verdicts) {
        if (verdict.verdict == Verdict::Failure) return true;
    }
    return false;
}

const char* AreaId(Area area) { return NameOf(area).id; }
const char* AreaTitle(Area area) { return NameOf(area).title; }

const char* VerdictId(Verdict verdict) {
    const struct {
        Verdict verdict;
        const char* id;
    } kVerdictIds[] = {{Verdict::Ok, "ok"},
                       {Verdict::NotApplicable, "not-applicable"},
                       {Verdict::Warning, "warning"},
                       {Verdict::Failure, "failure"}};
    for (const auto& known : kVerdictIds) {
        if (known.verdict == verdict) return known.id;
    }
    return "";
}

const char* RoleId(Role role) { return NameOf(role).id; }
const char* RoleNoun(Role role) { return NameOf(role).noun; }

bool InquiryBelongsTo(const InquiryOutcome& outcome, Area area) {
    return outcome.inquiry == NameOf(area).inquiry;
}

}  // namespace diag
