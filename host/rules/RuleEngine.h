// How an area is judged: its rules as one table (the verdict for each role,
// the condition on the area's findings, the reason and what to do), texts
// with {placeholders} filled from the findings, and the headline chosen
// from the rules that hold.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Verdicts.h"

namespace diag {

// What a rule's texts may say beyond its own area's findings.
struct RuleContext {
    Role role = Role::Local;
    // The key server a fix tells the user to set in KHX_HOST.
    std::string setxHost = "SERVER";
    bool serverAsked = false;                 // the server inquiry ran
    bool serverFinished = true;               // and the host did not stop waiting for it
    std::string khxHostState = "is not set";  // or "is empty"
    std::vector<std::string> ignored;         // rule ids accepted with --ignore
};

bool Ignored(const RuleContext& context, const char* rule);

template <class F>
struct Rule {
    const char* id;
    // For the client, server and local roles; empty where the rule does not
    // apply to that role. Ok and not applicable rules give an area's verdict
    // only where none of its warnings or failures holds (the first that
    // holds wins); every warning and failure that holds is listed.
    std::optional<Verdict> byRole[3];
    bool (*holds)(const F&);
    const char* reason;
    const char* fix;  // null for ok and not applicable
};

template <class T>
struct TableView {
    const T* first;
    std::size_t count;
    const T* begin() const { return first; }
    const T* end() const { return first + count; }
};

template <class T, std::size_t N>
constexpr TableView<T> ViewOf(const T (&table)[N]) {
    return {table, N};
}

// A placeholder's value by its name; false when the name is not one.
using PlaceholderLookup = std::function<bool(const std::string& name, std::string& value)>;

template <class F>
struct Placeholder {
    const char* name;
    std::string (*value)(const F&, const RuleContext&);
};

template <class F>
PlaceholderLookup LookupIn(TableView<Placeholder<F>> table, const F& findings, const RuleContext& context) {
    return [table, &findings, &context](const std::string& name, std::string& value) {
        for (const Placeholder<F>& placeholder : table) {
            if (name == placeholder.name) {
                value = placeholder.value(findings, context);
                return true;
            }
        }
        return false;
    };
}

// `text` with each {name} replaced by what `lookup` says; a name it does not
// know stays as written.
std::string FillText(const char* text, const PlaceholderLookup& lookup);

// The verdict's texts filled again by `lookup` from their rules' own texts
// (a verdict of a check that failed keeps its own).
void Refill(AreaVerdict& verdict, const PlaceholderLookup& lookup);

// An area's rules, its placeholders and the details it shows.
template <class F>
struct AreaRules {
    Area area;
    TableView<Rule<F>> rules;
    TableView<Placeholder<F>> placeholders;
    std::vector<std::string> (*details)(const F&, const RuleContext&);
};

// The verdict from the problems that hold and the first ok or not
// applicable rule that holds (null: none).
AreaVerdict Decide(Area area, std::vector<Problem> problems, const Problem* fallback);

template <class F>
AreaVerdict JudgeArea(const AreaRules<F>& area, const F& findings, const RuleContext& context) {
    const PlaceholderLookup lookup = LookupIn(area.placeholders, findings, context);
    std::vector<Problem> problems;
    std::optional<Problem> fallback;
    for (const Rule<F>& rule : area.rules) {
        const std::optional<Verdict>& cell = rule.byRole[static_cast<int>(context.role)];
        if (!cell || !rule.holds(findings)) continue;
        if (*cell == Verdict::Warning || *cell == Verdict::Failure) {
            problems.push_back({rule.id, *cell, FillText(rule.reason, lookup),
                                rule.fix != nullptr ? FillText(rule.fix, lookup) : std::string(),
                                Ignored(context, rule.id), rule.reason, rule.fix});
        } else if (!fallback) {
            fallback = Problem{rule.id, *cell, FillText(rule.reason, lookup), std::string(), false, rule.reason};
        }
    }
    AreaVerdict judged = Decide(area.area, std::move(problems), fallback ? &*fallback : nullptr);
    judged.details = area.details(findings, context);
    return judged;
}

}  // namespace diag
