// --redact: the values that name a machine, its user or a site (the
// computer name, user names in paths, key serial numbers, host names and
// addresses) replaced by short tags in the run's data, once, before any
// output is drawn from it. Each area's AreaSpec says which of its values those
// are; a field that holds one whole gets its tag, and a text that holds one
// among other words gets the tag where the value stands whole. Rule ids,
// area names and the document's layout are no values, and stay whatever a
// value is. A tag is a keyed hash of its value, the key this machine's own:
// one value always gets one tag here, so a report still shows "the same
// server", while another machine gives other tags.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "AreaSpec.h"
#include "RunResult.h"

namespace diag {

class Redaction : public Redactor {
public:
    // The values to replace, from the run (its data as the inquiries left it).
    explicit Redaction(const RunResult& run);

    std::string tag(const char* kind, const std::string& value) const override;
    std::string text(const std::string& text) const override;
    std::string prose(const std::string& text) const override;

    // The run with every value replaced: each inquiry's data and record,
    // the machine, the notes, and the judgement's texts filled again from
    // the tagged values (`ignored` as --ignore gave it).
    void operator()(RunResult& run, const std::vector<std::string>& ignored) const;

private:
    enum class Words { Foreign, Own };
    std::string replaced(const std::string& text, Words words) const;
    static bool standsAt(const std::string& text, std::size_t at, const std::string& value, Words words);
    void learn(const char* kind, const std::string& value);

    std::string key_;
    std::vector<Sensitive> values_;  // the longest first
};

}  // namespace diag
