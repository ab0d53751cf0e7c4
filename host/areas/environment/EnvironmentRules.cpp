// KHX_HOST's rules: a client needs it to find its key server.
#include "DoctorCells.h"
#include "EnvironmentArea.h"
#include "HostShape.h"
#include "tessary.h"

namespace diag {
namespace {

using F = EnvironmentValue;

constexpr AreaName kName = {"environment", TESSARY_HOST_VARIABLE, "environment-check-failed"};

// A missing value reads as an empty string, so a variable that is set but came without a value
// line counts as empty, not as unset.
std::string Value(const F& e) { return e.value.value_or(std::string()); }

// Holds only when the export was missing. An inquiry that did not run for another reason matches
// none of these tests and is left to the Always rows.
bool EnvironmentNotRun(const F& e) { return !e.ran && e.exportMissing; }
bool EnvironmentUnset(const F& e) { return e.ran && !e.set; }
bool EnvironmentEmpty(const F& e) { return e.ran && e.set && Value(e).empty(); }
// Blanks alone count as set here; only a text of no characters is empty.
bool EnvironmentSet(const F& e) { return e.ran && e.set && !Value(e).empty(); }
// The module sends KHX_HOST as typed: a port, a scheme, a path or blanks make
// a host that no key server has.
bool EnvironmentNotAHost(const F& e) { return EnvironmentSet(e) && !HostShapeFault(Value(e)).empty(); }

// Order matters, since the tests overlap: a value with a host fault also passes EnvironmentSet, so
// its row stands before khx-host-set, and the Always rows, which hold for anything, stand last.
// For an unset variable, khx-host-unset gives FAIL in the first column and NOT in the other two,
// where khx-host-not-needed has NA.
const Rule<F> kRules[] = {
    {"environment-not-run", {WARN, NOT, NOT}, &EnvironmentNotRun,
     "the environment inquiry did not run: {environmentSkipped}", kCompleteModule},
    {"khx-host-unset", {FAIL, NOT, NOT}, &EnvironmentUnset, "not set: key clients do not know which key server to ask",
     "setx " TESSARY_HOST_VARIABLE " {setxHost} /M (from an administrator's console), then sign in again"},
    {"khx-host-empty", {FAIL, WARN, WARN}, &EnvironmentEmpty,
     "set, but empty: key clients do not know which key server to ask",
     "setx " TESSARY_HOST_VARIABLE " {setxHost} /M (from an administrator's console), then sign in again; or remove " TESSARY_HOST_VARIABLE " "
     "where no key client needs it"},
    {"khx-host-not-a-host", {WARN, WARN, WARN}, &EnvironmentNotAHost,
     "set to {khxHost}, which holds {khxHostFault} besides the host: the module asks for it as typed",
     "setx " TESSARY_HOST_VARIABLE " {khxHostBare} /M (from an administrator's console), then sign in again"},
    {"khx-host-set", {OK, OK, OK}, &EnvironmentSet, "set to {khxHost}", nullptr},
    {"khx-host-not-needed", {NOT, NA, NA}, &Always<F>, "not needed on {roleNoun}", nullptr},
    {"environment-unknown", {NA, NOT, NOT}, &Always<F>, "the environment inquiry did not run", nullptr},
};

// Each name in braces in the rule texts needs its entry here, spelled the same.
constexpr Placeholder<F> kPlaceholders[] = {
    {"environmentSkipped", [](const F& e, const RuleContext&) { return e.skipped; }},
    {"khxHost", [](const F& e, const RuleContext&) { return Quoted(Value(e)); }},
    {"khxHostFault", [](const F& e, const RuleContext&) { return HostShapeFault(Value(e)); }},
    {"khxHostBare", [](const F& e, const RuleContext&) { return BareHost(Value(e)); }},
    {"setxHost", [](const F&, const RuleContext& c) { return c.setxHost; }},
    {"roleNoun", [](const F&, const RuleContext& c) { return std::string(RoleNoun(c.role)); }},
};

// An empty value shows as a pair of quotes, which keeps it apart from "is not set"; an inquiry
// that did not run gives no line.
std::vector<std::string> Details(const F& e, const RuleContext&) {
    if (!e.ran) return {};
    return {e.set ? TESSARY_HOST_VARIABLE " = \"" + Value(e) + "\"" : std::string(TESSARY_HOST_VARIABLE " is not set")};
}

constexpr AreaRules<F> kArea = {&kName, ViewOf(kRules), ViewOf(kPlaceholders), &Details};

}  // namespace

// The tables have static storage, so the reference stays valid after the call.
const AreaRules<EnvironmentValue>& EnvironmentRules() { return kArea; }

}  // namespace diag
