// The doctor's rules, as one table: area, the verdict for each role, the
// condition on the decoded findings, the reason and what to do. Texts carry
// {placeholders} filled from the findings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Doctor.h"

namespace diag {

struct DoctorRule {
    const char* id;
    Area area;
    // For the client, server and local roles; empty where the rule does not
    // apply to that role. Ok and not applicable rules give an area's verdict
    // only where none of its warnings or failures holds (the first that
    // holds wins); every warning and failure that holds is listed.
    std::optional<Verdict> byRole[3];
    bool (*holds)(const Findings&);
    const char* reason;
    const char* fix;  // null for ok and not applicable
};

// The table, in its order.
struct DoctorRuleList {
    const DoctorRule* first;
    std::size_t count;
    const DoctorRule* begin() const { return first; }
    const DoctorRule* end() const { return first + count; }
};
DoctorRuleList DoctorRules();

// `text` with each {name} replaced by what the findings say.
std::string FillText(const char* text, const Findings& findings, Role role);

}  // namespace diag
