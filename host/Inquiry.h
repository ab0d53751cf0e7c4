// One inquiry as the host ran it: the export, its arguments, its result, the
// module's lines and console output, and the decoded summary. Every text in
// it is UTF-8 (Encoding.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace diag {

using Json = nlohmann::ordered_json;

struct ModuleLine {
    int level = 0;
    std::string text;  // as the module sent it, in UTF-8: every byte kept, CR and LF included
    std::string tag;
    std::string version;
};

struct InquiryOutcome {
    std::string inquiry;     // "drivers", "service", ...
    std::vector<std::string> exports;  // the exports called, by the names they were looked up
    Json arguments = Json::object();
    bool ran = false;        // false: the export is missing, or the inquiry was skipped
    std::string skipped;     // why it did not run
    bool exportMissing = false;
    int result = 0;
    std::vector<ModuleLine> lines;
    std::string console;     // what the module wrote to standard output
    Json decoded = Json::object();
    std::vector<std::string> notes;  // where the findings mislead, and what is known instead
};

// Does any of the lines hold exactly `text`?
bool HasLine(const std::vector<ModuleLine>& lines, const std::string& text);
// The rest of the first line that begins with `prefix`; false when none does.
bool LineAfter(const std::vector<ModuleLine>& lines, const std::string& prefix, std::string& rest);

}  // namespace diag
