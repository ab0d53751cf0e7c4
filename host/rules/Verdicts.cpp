#include "Verdicts.h"

namespace diag {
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
        if (verdict.verdict == Verdict::Failure && !verdict.ignored) return true;
    }
    return false;
}

namespace {
std::string Accepted(bool ignored, const char* rule) {
    return ignored ? std::string("accepted (--ignore ") + rule + "): " : std::string();
}
}  // namespace

std::string AcceptedMark(const Problem& problem) { return Accepted(problem.ignored, problem.rule); }
std::string AcceptedMark(const AreaVerdict& verdict) { return Accepted(verdict.ignored, verdict.rule); }

int AcceptedCount(const std::vector<AreaVerdict>& verdicts) {
    int accepted = 0;
    for (const AreaVerdict& verdict : verdicts) accepted += verdict.ignored ? 1 : 0;
    return accepted;
}

const char* AreaId(Area area) { return area->id; }
const char* AreaTitle(Area area) { return area->title; }

AreaVerdict CheckFailed(Area area, const std::string& what) {
    AreaVerdict failed;
    failed.area = area;
    failed.verdict = Verdict::Failure;
    failed.rule = area->checkFailed;
    failed.reason = std::string(kCheckFailedReason) + ": " + what;
    failed.fix = kCheckFailedFix;
    failed.problems = {{failed.rule, failed.verdict, failed.reason, failed.fix}};
    return failed;
}

const char* VerdictId(Verdict verdict) {
    for (const auto& known : kVerdictIds) {
        if (known.verdict == verdict) return known.id;
    }
    return "";
}

const char* RoleId(Role role) { return NameOf(role).id; }
const char* RoleNoun(Role role) { return NameOf(role).noun; }

bool RoleNamed(const std::string& name, Role& role) {
    for (const RoleName& given : kRoleNames) {
        if (name == given.id) {
            role = given.role;
            return true;
        }
    }
    return false;
}

}  // namespace diag
