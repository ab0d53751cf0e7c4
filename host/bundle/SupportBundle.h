// The support bundle: one ZIP a person attaches to a case. It holds the run
// as every renderer draws it (the doctor's text without colour, the JSON
// document, the HTML report, the metrics), vestrial.dll's log of the run,
// the key document the run judged (the bytes it took) and an about member
// (the programs' versions and SHA-256 sums, the command line, the time, the
// kind of machine). The run comes redacted where --redact asks for it; the
// members that are not drawn from it (the log, the document, the about
// member's command line) pass through `shown`.
#pragma once

#include <functional>
#include <string>

#include "RunResult.h"

namespace diag {

using Shown = std::function<std::string(const std::string&)>;

struct BundleSource {
    std::string log;        // vestrial.dll's log of the run
    double endedAt = 0;     // seconds since 1970-01-01 UTC
    double duration = 0;    // seconds
};

// The member names, in the archive's order.
extern const char* const kBundleMembers[];

// Writes the bundle whole to `path` (UTF-8; `named` for the messages):
// empty, or why it was not.
std::string WriteBundle(const std::string& path, const std::string& named, const RunResult& run,
                        const BundleSource& source, const Shown& shown);

}  // namespace diag
