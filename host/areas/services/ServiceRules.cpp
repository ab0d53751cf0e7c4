// The key-server services' rules: a key server needs the keys server
// running.
#include "DoctorCells.h"
#include "ServicesArea.h"
#include "tessary.h"

namespace diag {
namespace {

using F = ServicePair;

constexpr AreaName kName = {"services", "Key-server services", "services-check-failed"};

// Judges the two key-server services together, from the outcomes that GatherService stored. The
// predicates test the outcome word first and the state number second, because the number means
// something only with the outcome "state". kRules turns them into verdicts by role, strict about
// the keys server on a key server and milder about the protection server. Placeholders and Details
// supply the wording, and ServiceRules hands out the whole as one constant.
bool HasState(const ServiceFindings& s, long state) { return s.ran && s.outcome == "state" && s.state == state; }
// The four states in which a service is between two others; the rule's advice is to wait first,
// not to restart.
bool Pending(const ServiceFindings& s) {
    return HasState(s, TESSARY_STATE_START_PENDING) || HasState(s, TESSARY_STATE_STOP_PENDING) ||
           HasState(s, TESSARY_STATE_CONTINUE_PENDING) || HasState(s, TESSARY_STATE_PAUSE_PENDING);
}
// One service whose inquiry lacked its export is enough. An inquiry that did not run for another
// reason does not count here.
bool ServicesNotRun(const F& f) {
    return (!f.keysServer.ran && f.keysServer.exportMissing) ||
           (!f.protectionServer.ran && f.protectionServer.exportMissing);
}
// No test of ran is needed: GatherService sets the outcome only for an inquiry that ran. Either
// service suffices, as both depend on the same manager.
bool ManagerUnavailable(const F& f) {
    return f.keysServer.outcome == "manager-unavailable" || f.protectionServer.outcome == "manager-unavailable";
}
bool KeysServerMissing(const F& f) { return f.keysServer.ran && f.keysServer.outcome == "cannot-open"; }
bool KeysServerUnreadable(const F& f) { return f.keysServer.outcome == "status-unreadable"; }
bool KeysServerStopped(const F& f) { return HasState(f.keysServer, TESSARY_STATE_STOPPED); }
bool KeysServerPaused(const F& f) { return HasState(f.keysServer, TESSARY_STATE_PAUSED); }
bool KeysServerPending(const F& f) { return Pending(f.keysServer); }
// A range test in place of a lookup, which holds because Windows numbers its states 1 to 7 without
// a gap: 0 and 8 are undefined, 4 is not. HasState does not fit here, as it asks for one given
// number.
bool KeysServerUndefined(const F& f) {
    return f.keysServer.ran && f.keysServer.outcome == "state" &&
           (f.keysServer.state < TESSARY_STATE_STOPPED || f.keysServer.state > TESSARY_STATE_PAUSED);
}
bool KeysServerRunning(const F& f) { return HasState(f.keysServer, TESSARY_STATE_RUNNING); }
// Stopped and paused are the two states of the protection server that have rows; its other
// outcomes, such as "cannot-open", show up only in Details.
bool ProtectionStopped(const F& f) { return HasState(f.protectionServer, TESSARY_STATE_STOPPED); }
bool ProtectionPaused(const F& f) { return HasState(f.protectionServer, TESSARY_STATE_PAUSED); }

// The second cell is the key server's, and the keys server is judged only there; the protection
// server's two rows warn in all three roles. The last two rows match any findings and complement
// each other: where one has NOT the other has NA, so each role is left with one closing text.
const Rule<F> kRules[] = {
    {"services-not-run", {NOT, WARN, NOT}, &ServicesNotRun, "the service inquiries did not run: {servicesSkipped}",
     kCompleteModule},
    {"service-manager-unavailable", {NOT, WARN, NOT}, &ManagerUnavailable,
     "the service control manager could not be opened: nothing is known about the services", kAdministrator},
    {"keys-server-missing", {NOT, FAIL, NOT}, &KeysServerMissing,
     "the keys server (service {keysServer}) is not installed",
     "install the keys server on this machine: it serves the keys to the clients"},
    {"keys-server-unreadable", {NOT, WARN, NOT}, &KeysServerUnreadable,
     "{keysServer} is installed, but its state cannot be read", kAdministrator},
    {"keys-server-stopped", {NOT, FAIL, NOT}, &KeysServerStopped, "{keysServer} is installed but stopped",
     "sc start {keysServer}"},
    {"keys-server-paused", {NOT, FAIL, NOT}, &KeysServerPaused, "{keysServer} is paused",
     "sc continue {keysServer}"},
    {"keys-server-pending", {NOT, WARN, NOT}, &KeysServerPending, "{keysServer} is {keysServerState}",
     "wait a moment and run tessary-diag doctor again; if it stays so: sc stop {keysServer}, then sc start "
     "{keysServer}"},
    {"keys-server-state-undefined", {NOT, WARN, NOT}, &KeysServerUndefined,
     "{keysServer} reports the state {keysServerStateNumber}, which Windows does not define",
     "restart it: sc stop {keysServer}, then sc start {keysServer}"},
    {"protection-server-stopped", {WARN, WARN, WARN}, &ProtectionStopped,
     "{protectionServer} is installed but stopped", "sc start {protectionServer}"},
    {"protection-server-paused", {WARN, WARN, WARN}, &ProtectionPaused, "{protectionServer} is paused",
     "sc continue {protectionServer}"},
    {"keys-server-running", {NOT, OK, NOT}, &KeysServerRunning, "{keysServer} is running", nullptr},
    {"services-not-needed", {NA, NOT, NA}, &Always<F>, "no key-server service is needed on {roleNoun}", nullptr},
    {"services-unknown", {NOT, NA, NOT}, &Always<F>, "the service inquiries did not run", nullptr},
};

// The two service names come from the module's constants, not from the findings, so the sc
// commands are complete even when an inquiry did not run. keysServerState takes the meaning, which
// reads on in the sentence: "is starting".
constexpr Placeholder<F> kPlaceholders[] = {
    {"servicesSkipped",
     [](const F& f, const RuleContext&) {
         // The keys server's reason wins, and the protection server's is used only when the first
         // is empty; the two are not joined.
         return f.keysServer.skipped.empty() ? f.protectionServer.skipped : f.keysServer.skipped;
     }},
    {"keysServer", [](const F&, const RuleContext&) { return std::string(TESSARY_KEYS_SERVICE); }},
    {"protectionServer", [](const F&, const RuleContext&) { return std::string(TESSARY_PROTECTION_SERVICE); }},
    {"keysServerState", [](const F& f, const RuleContext&) { return f.keysServer.meaning; }},
    {"keysServerStateNumber", [](const F& f, const RuleContext&) { return std::to_string(f.keysServer.state); }},
    {"roleNoun", [](const F&, const RuleContext& c) { return std::string(RoleNoun(c.role)); }},
};

// The name is passed in, so the line can be built for a service that was not asked.
std::string Detail(const ServiceFindings& s, const char* name) {
    if (!s.ran) return std::string(name) + ": not asked";
    // A running service reads "running (SERVICE_RUNNING)" after its name; an undefined state reads
    // "a state Windows does not define (unknown)".
    if (s.outcome == "state") return std::string(name) + ": " + s.meaning + " (" + s.stateName + ")";
    // The other outcomes carry no state name, so brackets here would stay empty.
    return std::string(name) + ": " + s.meaning;
}

std::vector<std::string> Details(const F& f, const RuleContext&) {
    // Both services are listed whatever the role and whether or not they were asked, the keys
    // server first.
    return {Detail(f.keysServer, TESSARY_KEYS_SERVICE), Detail(f.protectionServer, TESSARY_PROTECTION_SERVICE)};
}

constexpr AreaRules<F> kArea = {&kName, ViewOf(kRules), ViewOf(kPlaceholders), &Details};

}  // namespace

const AreaRules<ServicePair>& ServiceRules() { return kArea; }

}  // namespace diag
