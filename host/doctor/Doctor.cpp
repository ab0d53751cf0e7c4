#include "Doctor.h"

#include <exception>

#include "tessary.h"

namespace diag {
namespace {

// Keeps the order of first appearance and drops exact repeats, so a note that two service
// inquiries both give is shown once.
void AddNotes(std::vector<std::string>& notes, const InquiryRecord& record) {
    for (const std::string& note : record.notes) {
        bool known = false;
        for (const std::string& kept : notes) known = known || kept == note;
        if (!known) notes.push_back(note);
    }
}

std::string Thrown() {
    try {
        throw;
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "an exception of no known type";
    }
}

// What the areas' texts may say beyond their own findings.
RuleContext ContextOf(const RunFacts& facts, Role role, const std::vector<std::string>& ignored) {
    RuleContext context;
    context.role = role;
    // Without KHX_HOST, a host the server inquiry asked came from --server;
    // a name just found not to resolve is no name to set.
    if (!facts.khxHost && !facts.serverHost.empty() && facts.serverHostUsable) context.setxHost = facts.serverHost;
    if (facts.khxHost && facts.khxHost->empty()) context.khxHostState = "is empty";
    context.serverAsked = facts.serverAsked;
    context.serverFinished = facts.serverFinished;
    context.ignored = ignored;
    return context;
}

std::vector<const Gathered*> Judged(const std::vector<GatheredArea>& areas) {
    std::vector<const Gathered*> judged;
    for (const GatheredArea& area : areas) {
        if (area.gathered) judged.push_back(area.gathered.get());
    }
    return judged;
}

AreaVerdict JudgeOne(const GatheredArea& area, const RuleContext& context) {
    if (area.gathered) {
        try {
            AreaVerdict judged = area.gathered->judge(context);
            for (const std::string& note : area.notes) judged.details.push_back("note: " + note);
            return judged;
        } catch (...) {
            return CheckFailed(area.entry->area, "judging the area: " + Thrown());
        }
    }
    return CheckFailed(area.entry->area, area.checkFailed);
}

}  // namespace

std::vector<GatheredArea> GatherAreas(const std::vector<InquiryOutcome>& outcomes, const AreaSpecs& areas) {
    std::vector<GatheredArea> gathered;
    for (const AreaSpec* entry : areas) {
        GatheredArea area{entry, nullptr, {}, {}};
        std::vector<const InquiryOutcome*> mine;
        for (const InquiryOutcome& outcome : outcomes) {
            if (outcome.area != entry->area) continue;
            mine.push_back(&outcome);
            if (entry->notesInDetails) AddNotes(area.notes, outcome);
            if (area.checkFailed.empty()) area.checkFailed = outcome.checkFailed;
        }
        if (area.checkFailed.empty()) {
            try {
                area.gathered = entry->gather(mine);
            } catch (...) {
                area.checkFailed = "gathering the area's findings: " + Thrown();
            }
        }
        gathered.push_back(std::move(area));
    }
    return gathered;
}

RunFacts FactsOf(const std::vector<const Gathered*>& areas) {
    RunFacts facts;
    for (const Gathered* area : areas) area->tell(facts);
    return facts;
}

RoleChoice ChooseRole(const std::string& name, const RunFacts& facts) {
    Role given = Role::Local;
    if (RoleNamed(name, given)) return {given, false, "given with --role"};
    if (facts.keysServerInstalled) {
        return {Role::Server, true, std::string("the keys server (") + TESSARY_KEYS_SERVICE + ") is installed"};
    }
    if (facts.khxHost && !facts.khxHost->empty()) {
        return {Role::Client, true, TESSARY_HOST_VARIABLE " is set, and no keys server is installed"};
    }
    if (!facts.serverHost.empty()) {
        return {Role::Client, true, "a key server was named with --server, and no keys server is installed"};
    }
    return {Role::Local, true, "no keys server is installed and " TESSARY_HOST_VARIABLE " is not set: the key is to be on this machine"};
}

std::vector<AreaVerdict> Judge(const std::vector<const Gathered*>& areas, Role role,
                               const std::vector<std::string>& ignored) {
    const RuleContext context = ContextOf(FactsOf(areas), role, ignored);
    std::vector<AreaVerdict> verdicts;
    verdicts.reserve(areas.size());
    for (const Gathered* area : areas) verdicts.push_back(area->judge(context));
    return verdicts;
}

Judgement JudgeRun(const std::vector<InquiryOutcome>& outcomes, const std::string& role,
                   const std::vector<std::string>& ignored, const AreaSpecs& areas) {
    const std::vector<GatheredArea> gathered = GatherAreas(outcomes, areas);
    Judgement judgement;
    RunFacts facts;
    for (const Gathered* area : Judged(gathered)) {
        try {
            area->tell(facts);
        } catch (...) {
        }
    }
    judgement.role = ChooseRole(role, facts);
    const RuleContext context = ContextOf(facts, judgement.role.role, ignored);
    for (const GatheredArea& area : gathered) judgement.verdicts.push_back(JudgeOne(area, context));
    return judgement;
}

void FillAgain(Judgement& judgement, const std::vector<InquiryOutcome>& outcomes,
               const std::vector<std::string>& ignored, const Redactor& redactor, const AreaSpecs& areas) {
    const std::vector<GatheredArea> gathered = GatherAreas(outcomes, areas);
    const RuleContext context = ContextOf(FactsOf(Judged(gathered)), judgement.role.role, ignored);
    for (AreaVerdict& verdict : judgement.verdicts) {
        const GatheredArea* area = nullptr;
        for (const GatheredArea& one : gathered) area = one.entry->area == verdict.area ? &one : area;
        if (area == nullptr || !area->gathered || verdict.rule == verdict.area->checkFailed) {
            verdict.reason = redactor.text(verdict.reason);
            for (Problem& problem : verdict.problems) problem.reason = redactor.text(problem.reason);
            continue;
        }
        Refill(verdict, area->gathered->placeholders(context));
        verdict.details = area->gathered->details(context);
        for (const std::string& note : area->notes) verdict.details.push_back("note: " + note);
    }
}

std::vector<DoctorRule> DoctorRules(const AreaSpecs& areas) {
    std::vector<DoctorRule> list;
    for (const AreaSpec* entry : areas) {
        entry->rules(list);
        const std::optional<Verdict> failure = Verdict::Failure;
        list.push_back({entry->area->checkFailed, entry->area, {failure, failure, failure}, kCheckFailedReason,
                        kCheckFailedFix});
    }
    return list;
}

std::string FillText(const char* text, const std::vector<const Gathered*>& areas, Role role) {
    const RuleContext context = ContextOf(FactsOf(areas), role, {});
    std::vector<PlaceholderLookup> lookups;
    lookups.reserve(areas.size());
    for (const Gathered* area : areas) lookups.push_back(area->placeholders(context));
    return FillText(text, [&lookups](const std::string& name, std::string& value) {
        for (const PlaceholderLookup& lookup : lookups) {
            if (lookup(name, value)) return true;
        }
        return false;
    });
}

}  // namespace diag
