/*
 * Searches the module's lines in the order given, by whole text or by prefix.
 */
#include "InquiryRecord.h"

namespace diag {

bool HasLine(const std::vector<ModuleLine>& lines, const std::string& text) {
    for (const ModuleLine& line : lines) {
        if (line.text == text) return true;
    }
    return false;
}

bool LineAfter(const std::vector<ModuleLine>& lines, const std::string& prefix, std::string& rest) {
    for (const ModuleLine& line : lines) {
        // A line shorter than the prefix compares unequal, and `rest` stays untouched when nothing
        // matches.
        if (line.text.compare(0, prefix.size(), prefix) == 0) {
            rest = line.text.substr(prefix.size());
            return true;
        }
    }
    return false;
}

}  // namespace diag
