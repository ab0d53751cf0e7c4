// What the areas' rule tables are written with: the table cells, the
// condition that always holds, and the fixes several areas give.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Verdicts.h"

namespace diag {

// Table cells: the verdict a rule gives for a role, or NOT where it does not
// apply.
inline constexpr std::optional<Verdict> OK{Verdict::Ok};
inline constexpr std::optional<Verdict> NA{Verdict::NotApplicable};
inline constexpr std::optional<Verdict> WARN{Verdict::Warning};
inline constexpr std::optional<Verdict> FAIL{Verdict::Failure};
inline constexpr std::optional<Verdict> NOT{};

template <class F>
bool Always(const F&) {
    return true;
}

inline constexpr char kCompleteModule[] = "install a complete Tessary.dll, of the same release as tessary-diag";
inline constexpr char kAdministrator[] = "run tessary-diag doctor again from an administrator's console";

std::string Joined(const std::vector<std::string>& parts, const char* separator);
std::string Quoted(const std::string& text);
// "1 key", "2 keys".
std::string KeysNoun(long long count);

}  // namespace diag
