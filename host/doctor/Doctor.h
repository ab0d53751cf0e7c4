// tessary-diag doctor: what a healthy hardware-key installation is, judged
// from the typed findings of the inquiries `all` runs. Each area's
// inquiries are gathered into its findings, each area's rules judge them,
// and each area gets one verdict with its reason and, where something is
// wrong, what to do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DriverFindings.h"
#include "EnvironmentFindings.h"
#include "KeysFindings.h"
#include "RunResult.h"
#include "ServerFindings.h"
#include "ServiceFindings.h"
#include "Verdicts.h"

namespace diag {

struct Findings {
    DriverFindings drivers;
    ServiceFindings protectionServer;
    ServiceFindings keysServer;
    EnvironmentFindings environment;
    ServerFindings server;
    KeysFindings keys;
    std::vector<std::string> notes[5];  // the inquiries' notes, by area
};

Findings GatherFindings(const std::vector<InquiryOutcome>& outcomes);

// `name`: auto, client, server or local.
RoleChoice ChooseRole(const std::string& name, const Findings& findings);

// `ignored`: the rule ids --ignore accepts.
std::vector<AreaVerdict> Judge(const Findings& findings, Role role, const std::vector<std::string>& ignored = {});

// Every area's rules, in their order, as their tables give them.
struct DoctorRule {
    const char* id;
    Area area;
    std::optional<Verdict> byRole[3];
    const char* reason;
    const char* fix;
};
std::vector<DoctorRule> DoctorRules();

// `text` with each {name} replaced by what the findings say.
std::string FillText(const char* text, const Findings& findings, Role role);

}  // namespace diag
