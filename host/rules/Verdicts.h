// The doctor's verdict types: the areas, the verdicts and the roles, one
// area's verdict with its problems, and the run's judgement; with the names
// the JSON document and the reports give them.
#pragma once

#include <string>
#include <vector>

namespace diag {

// An area as the reports name it; each area's AreaSpec holds its own, so that an
// area is told by the address of its name.
struct AreaName {
    const char* id;     // drivers, services, environment, server, keys
    const char* title;  // Key drivers, ...
    // The rule of the verdict the area gets when its check itself fails
    // (an exception out of its decoding, its gathering or its judging).
    const char* checkFailed;
};
using Area = const AreaName*;
// In the order of severity: an area's verdict is its worst problem.
enum class Verdict { Ok, NotApplicable, Warning, Failure };
enum class Role { Client, Server, Local };

struct Problem {
    const char* rule;  // the rule's id
    Verdict verdict;
    std::string reason;
    std::string fix;       // empty for ok and not applicable
    bool ignored = false;  // accepted with --ignore
    // The rule's texts as its table has them, {placeholders} unfilled: a
    // redacted run fills them again from its tagged values.
    const char* reasonText = nullptr;
    const char* fixText = nullptr;
};

struct AreaVerdict {
    Area area = nullptr;
    Verdict verdict = Verdict::NotApplicable;
    const char* rule = "";
    std::string reason;
    std::string fix;
    const char* reasonText = nullptr;  // the headline rule's texts as its table has them
    const char* fixText = nullptr;
    // Its headline problem, and so every one, accepted with --ignore: shown,
    // but not counted towards the exit status.
    bool ignored = false;
    std::vector<Problem> problems;     // every warning and failure, the headline's first
    std::vector<std::string> details;  // what the findings show, one line each
};

struct RoleChoice {
    Role role = Role::Local;
    bool inferred = false;
    std::string reason;  // why auto chose it
};

// What doctor found: the role it judged by and each area's verdict.
struct Judgement {
    RoleChoice role;
    std::vector<AreaVerdict> verdicts;
};

// A failure not accepted with --ignore.
bool AnyFailed(const std::vector<AreaVerdict>& verdicts);

const char* AreaId(Area area);           // drivers, services, environment, server, keys
const char* AreaTitle(Area area);        // Key drivers, ...
// The verdict of an area whose check itself failed: "the check itself
// failed: WHAT", a failure by the area's own rule for it.
AreaVerdict CheckFailed(Area area, const std::string& what);
inline constexpr char kCheckFailedReason[] = "the check itself failed";
inline constexpr char kCheckFailedFix[] =
    "run tessary-diag doctor again; if it fails the same way, keep what `tessary-diag --json doctor -v` writes: it "
    "shows what the check met";
const char* VerdictId(Verdict verdict);  // ok, warning, failure, not-applicable
const char* RoleId(Role role);           // client, server, local
const char* RoleNoun(Role role);         // "a client", "a key server", "a machine with a local key"
// How the reports mark a problem accepted with --ignore, before its reason:
// "accepted (--ignore RULE): ", or nothing.
std::string AcceptedMark(const Problem& problem);
std::string AcceptedMark(const AreaVerdict& verdict);
int AcceptedCount(const std::vector<AreaVerdict>& verdicts);
// The role --role names; false for any other name.
bool RoleNamed(const std::string& name, Role& role);

}  // namespace diag
