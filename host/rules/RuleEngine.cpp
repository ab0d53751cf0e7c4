#include "RuleEngine.h"

#include <cstring>

#include "DoctorCells.h"

namespace diag {

std::string FillText(const char* text, const PlaceholderLookup& lookup) {
    std::string filled;
    for (const char* p = text; *p != '\0';) {
        const char* end = *p == '{' ? std::strchr(p, '}') : nullptr;
        if (end == nullptr) {
            filled += *p++;
            continue;
        }
        std::string value;
        if (lookup(std::string(p + 1, end), value)) {
            filled += value;
        } else {
            filled.append(p, end + 1);  // a brace of the text itself
        }
        p = end + 1;
    }
    return filled;
}

bool Ignored(const RuleContext& context, const char* rule) {
    for (const std::string& id : context.ignored) {
        if (id == rule) return true;
    }
    return false;
}

AreaVerdict Decide(Area area, std::vector<Problem> problems, const Problem* fallback) {
    AreaVerdict judged;
    judged.area = area;
    judged.problems = std::move(problems);
    // The headline: the first of the worst problems not accepted with
    // --ignore (where all are, the first of the worst), else the first ok or
    // not applicable rule that holds.
    const auto before = [](const Problem& problem, const Problem* worst) {
        if (worst == nullptr) return true;
        if (problem.ignored != worst->ignored) return !problem.ignored;
        return problem.verdict > worst->verdict;
    };
    const Problem* worst = nullptr;
    for (const Problem& problem : judged.problems) {
        if (before(problem, worst)) worst = &problem;
    }
    if (worst != nullptr) {
        judged.verdict = worst->verdict;
        judged.ignored = worst->ignored;
        judged.rule = worst->rule;
        judged.reason = worst->reason;
        judged.fix = worst->fix;
        judged.reasonText = worst->reasonText;
        judged.fixText = worst->fixText;
        const Problem headline = *worst;
        judged.problems.erase(judged.problems.begin() + (worst - judged.problems.data()));
        judged.problems.insert(judged.problems.begin(), headline);
    } else if (fallback != nullptr) {
        judged.verdict = fallback->verdict;
        judged.rule = fallback->rule;
        judged.reason = fallback->reason;
        judged.reasonText = fallback->reasonText;
    }
    return judged;
}

namespace {
void RefillText(std::string& text, const char* rule, const PlaceholderLookup& lookup) {
    if (rule != nullptr) text = FillText(rule, lookup);
}
}  // namespace

void Refill(AreaVerdict& verdict, const PlaceholderLookup& lookup) {
    RefillText(verdict.reason, verdict.reasonText, lookup);
    RefillText(verdict.fix, verdict.fixText, lookup);
    for (Problem& problem : verdict.problems) {
        RefillText(problem.reason, problem.reasonText, lookup);
        RefillText(problem.fix, problem.fixText, lookup);
    }
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string KeysNoun(long long count) { return std::to_string(count) + (count == 1 ? " key" : " keys"); }

}  // namespace diag
