#include "Verdicts.h"
#include "tessary.h"

namespace diag {
namespace {

struct AreaName {
    Area area;
    const char* id;
    const char* title;
};

const AreaName kAreaNames[] = {
    {Area::Drivers, "drivers", "Key drivers"},
    {Area::Services, "services", "Key-server services"},
    {Area::Environment, "environment", TESSARY_HOST_VARIABLE},
    {Area::Server, "server", "Network key server"},
    {Area::Keys, "keys", "Stored keys"},
};

const AreaName& NameOf(Area area) {
    for (const AreaName& name : kAreaNames) {
        if (name.area == area) return name;
    }
    // A reference has to refer to some row, so a value outside the enumeration gets the first one.
    return kAreaNames[0];
}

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

const struct {
    Verdict verdict;
    const char* id;
} kVerdictIds[] = {{Verdict::Ok, "ok"},
                   {Verdict::NotApplicable, "not-applicable"},
                   {Verdict::Warning, "warning"},
                   {Verdict::Failure, "failure"}};

}  // namespace

bool AnyFailed(const std::vector<AreaVerdict>& verdicts) {
    for (const AreaVerdict& verdict : verdicts) {
        // The headline's flags are enough here, because Decide puts an open failure ahead of
        // everything else. An area with an accepted failure and an open warning has the verdict
        // warning and does not count.
        if (verdict.verdict == Verdict::Failure && !verdict.ignored) return true;
    }
    return false;
}

namespace {
std::string Accepted(bool ignored, const char* rule) {
    // Empty when not accepted, so callers can put the mark before a reason without testing first.
    return ignored ? std::string("accepted (--ignore ") + rule + "): " : std::string();
}
}  // namespace

std::string AcceptedMark(const Problem& problem) { return Accepted(problem.ignored, problem.rule); }
std::string AcceptedMark(const AreaVerdict& verdict) { return Accepted(verdict.ignored, verdict.rule); }

int AcceptedCount(const std::vector<AreaVerdict>& verdicts) {
    int accepted = 0;
    // Counts areas, not problems: three accepted problems in one area add 1, and one open problem
    // beside them makes it 0.
    for (const AreaVerdict& verdict : verdicts) accepted += verdict.ignored ? 1 : 0;
    return accepted;
}

const char* AreaId(Area area) { return NameOf(area).id; }
const char* AreaTitle(Area area) { return NameOf(area).title; }

const char* VerdictId(Verdict verdict) {
    for (const auto& known : kVerdictIds) {
        if (known.verdict == verdict) return known.id;
    }
    // Empty text, not null, for a value outside the table.
    return "";
}

const char* RoleId(Role role) { return NameOf(role).id; }
const char* RoleNoun(Role role) { return NameOf(role).noun; }

bool RoleNamed(const std::string& name, Role& role) {
    for (const RoleName& given : kRoleNames) {
        // The match is exact, including case. `role` is written only on a match, so the caller's
        // value survives a false return.
        if (name == given.id) {
            role = given.role;
            return true;
        }
    }
    return false;
}

}  // namespace diag
