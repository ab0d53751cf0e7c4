// --redact: the values that name a machine, its user or a site (the
// computer name, user names in paths, key serial numbers, host names and
// addresses) replaced by short tags before any output. A tag is a keyed
// hash of its value, the key this machine's own: one value always gets one
// tag here, so a report still shows "the same server", while another
// machine gives other tags. Verdicts, counts, types, versions and rule ids
// are kept.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "RunResult.h"

namespace diag {

class Redaction {
public:
    // The values to replace, from the run and from the environment.
    explicit Redaction(const RunResult& run);

    // `text` (UTF-8: plain, JSON or HTML) with every value, as written and
    // as JSON and HTML escape it, replaced by its tag.
    std::string operator()(const std::string& text) const;

private:
    void add(const char* kind, const std::string& value);
    std::string tag(const char* kind, const std::string& value) const;

    std::string key_;
    std::vector<std::pair<std::string, std::string>> replacements_;  // value (in one of its forms), tag
};

}  // namespace diag
