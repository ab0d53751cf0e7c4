// tessary-diag doctor: what a healthy hardware-key installation is, judged
// from the inquiries `all` runs. Each area of the list gathers its outcomes
// into what its rules judge, and gets one verdict with its reason and, where
// something is wrong, what to do. An area whose check throws gets a verdict
// of its own, and the others are judged all the same.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Areas.h"
#include "RunResult.h"
#include "Verdicts.h"

namespace diag {

// Each area's outcomes gathered, in the list's order; an area whose
// gathering threw holds what it threw instead.
struct GatheredArea {
    const AreaSpec* entry;
    std::unique_ptr<Gathered> gathered;  // null: its check failed
    std::string checkFailed;             // what its decoding or gathering threw
    std::vector<std::string> notes;      // its inquiries' notes, once each
};
std::vector<GatheredArea> GatherAreas(const std::vector<InquiryOutcome>& outcomes, const AreaSpecs& areas = Areas());

// What the areas tell the role and each other's texts.
RunFacts FactsOf(const std::vector<const Gathered*>& areas);

// `name`: auto, client, server or local.
RoleChoice ChooseRole(const std::string& name, const RunFacts& facts);

// Each gathered area judged by its rules; `ignored`: the rule ids --ignore accepts.
std::vector<AreaVerdict> Judge(const std::vector<const Gathered*>& areas, Role role,
                               const std::vector<std::string>& ignored = {});

// The whole judgement of a run: the role (`role` as --role gives it) and
// every area's verdict, an area whose check failed by its own rule.
Judgement JudgeRun(const std::vector<InquiryOutcome>& outcomes, const std::string& role,
                   const std::vector<std::string>& ignored, const AreaSpecs& areas = Areas());

// The judgement's texts filled again from `outcomes` (a redacted copy of
// the run it judged): the same rules, their texts from the values as they
// now stand. `redact` tags what the verdicts of failed checks say.
void FillAgain(Judgement& judgement, const std::vector<InquiryOutcome>& outcomes,
               const std::vector<std::string>& ignored, const Redactor& redactor, const AreaSpecs& areas = Areas());

// Every area's rules, in their order, as their tables give them, and the
// rule of each area's failed check.
std::vector<DoctorRule> DoctorRules(const AreaSpecs& areas = Areas());

// `text` with each {name} replaced by what the areas' findings say.
std::string FillText(const char* text, const std::vector<const Gathered*>& areas, Role role);

}  // namespace diag
