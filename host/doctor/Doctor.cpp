#include "Doctor.h"

#include "DriversArea.h"
#include "EnvironmentArea.h"
#include "KeysArea.h"
#include "RuleEngine.h"
#include "ServerArea.h"
#include "ServicesArea.h"
#include "tessary.h"

namespace diag {
namespace {

int AreaIndex(Area area) { return static_cast<int>(area); }

void AddNotes(std::vector<std::string>& notes, const InquiryRecord& record) {
    for (const std::string& note : record.notes) {
        bool known = false;
        for (const std::string& kept : notes) known = known || kept == note;
        if (!known) notes.push_back(note);
    }
}

// What the areas' texts may say beyond their own findings.
RuleContext ContextOf(const Findings& f, Role role) {
    RuleContext context;
    context.role = role;
    // Without KHX_HOST, a host the server inquiry asked came from --server;
    // a name just found not to resolve is no name to set.
    const bool unusable = f.server.nameResolves == false;
    if (!f.environment.set && !f.server.host.empty() && !unusable) context.setxHost = f.server.host;
    if (f.environment.set && f.environment.value.empty()) context.khxHostState = "is empty";
    context.serverAsked = f.server.ran;
    context.serverFinished = f.server.finished;
    return context;
}

template <class F>
AreaVerdict JudgeWithNotes(const AreaRules<F>& rules, const F& findings, const Findings& f, const RuleContext& c) {
    AreaVerdict judged = JudgeArea(rules, findings, c);
    for (const std::string& note : f.notes[AreaIndex(rules.area)]) judged.details.push_back("note: " + note);
    return judged;
}

template <class F>
void ListRules(std::vector<DoctorRule>& list, const AreaRules<F>& area) {
    for (const Rule<F>& rule : area.rules) {
        list.push_back({rule.id, area.area, {rule.byRole[0], rule.byRole[1], rule.byRole[2]}, rule.reason, rule.fix});
    }
}

}  // namespace

Findings GatherFindings(const std::vector<InquiryOutcome>& outcomes) {
    Findings f;
    DriverInquiries drivers;
    for (const InquiryOutcome& outcome : outcomes) {
        // The doctor reads the driver files through the parallel and USB
        // inquiries and judges the machine-kind trap by its own rule: the
        // driver inquiries' notes would only repeat that.
        const Area area = AreaOf(outcome.findings);
        if (area != Area::Drivers) AddNotes(f.notes[AreaIndex(area)], outcome);
        if (const auto* status = std::get_if<DriverStatus>(&outcome.findings)) {
            drivers.emplace_back(&outcome, status);
        } else if (const auto* service = std::get_if<ServiceStatus>(&outcome.findings)) {
            GatherService(f.keysServer, f.protectionServer, outcome, *service);
        } else if (const auto* value = std::get_if<EnvironmentValue>(&outcome.findings)) {
            f.environment = GatherEnvironment(outcome, *value);
        } else if (const auto* answer = std::get_if<ServerAnswer>(&outcome.findings)) {
            f.server = GatherServer(outcome, *answer);
        } else if (const auto* reading = std::get_if<KeysReading>(&outcome.findings)) {
            f.keys = GatherKeys(outcome, *reading);
        }
    }
    if (!drivers.empty()) f.drivers = GatherDrivers(drivers);
    f.keysServer.name = TESSARY_KEYS_SERVICE;
    f.protectionServer.name = TESSARY_PROTECTION_SERVICE;
    return f;
}

RoleChoice ChooseRole(const std::string& name, const Findings& f) {
    Role given = Role::Local;
    if (RoleNamed(name, given)) return {given, false, "given with --role"};
    const std::string& outcome = f.keysServer.outcome;
    if (outcome == "state" || outcome == "status-unreadable") {
        return {Role::Server, true, std::string("the keys server (") + TESSARY_KEYS_SERVICE + ") is installed"};
    }
    if (f.environment.set && !f.environment.value.empty()) {
        return {Role::Client, true, TESSARY_HOST_VARIABLE " is set, and no keys server is installed"};
    }
    if (!f.server.host.empty()) {
        return {Role::Client, true, "a key server was named with --server, and no keys server is installed"};
    }
    return {Role::Local, true, "no keys server is installed and " TESSARY_HOST_VARIABLE " is not set: the key is to be on this machine"};
}

std::vector<AreaVerdict> Judge(const Findings& f, Role role, const std::vector<std::string>& ignored) {
    RuleContext context = ContextOf(f, role);
    context.ignored = ignored;
    const ServicePair services{f.keysServer, f.protectionServer};
    return {JudgeWithNotes(DriverRules(), f.drivers, f, context), JudgeWithNotes(ServiceRules(), services, f, context),
            JudgeWithNotes(EnvironmentRules(), f.environment, f, context),
            JudgeWithNotes(ServerRules(), f.server, f, context), JudgeWithNotes(KeysRules(), f.keys, f, context)};
}

std::vector<DoctorRule> DoctorRules() {
    std::vector<DoctorRule> list;
    ListRules(list, DriverRules());
    ListRules(list, ServiceRules());
    ListRules(list, EnvironmentRules());
    ListRules(list, ServerRules());
    ListRules(list, KeysRules());
    return list;
}

std::string FillText(const char* text, const Findings& f, Role role) {
    const RuleContext context = ContextOf(f, role);
    const ServicePair services{f.keysServer, f.protectionServer};
    const PlaceholderLookup lookups[] = {
        LookupIn(DriverRules().placeholders, f.drivers, context),
        LookupIn(ServiceRules().placeholders, services, context),
        LookupIn(EnvironmentRules().placeholders, f.environment, context),
        LookupIn(ServerRules().placeholders, f.server, context),
        LookupIn(KeysRules().placeholders, f.keys, context),
    };
    return FillText(text, [&lookups](const std::string& name, std::string& value) {
        for (const PlaceholderLookup& lookup : lookups) {
            if (lookup(name, value)) return true;
        }
        return false;
    });
}

}  // namespace diag
