// What the areas' decoded summaries share: a quoted text escaped as a JSON
// string is, a padded column, a number in hex, the keys counted by type code.
#pragma once

#include <array>
#include <string>

namespace diag {

// A text in double quotes, escaped as a JSON string is (the headings and
// summaries quote the module's and the document's texts so).
std::string EscapedQuote(const std::string& text);
// `text` and blanks to `width`; at least one blank after it.
std::string Padded(const std::string& text, std::size_t width);
// "0x33".
std::string Hex(int value);
// "VTX 2, ZDL 1, ZQW 1 (4 in all)".
std::string CountsText(const std::array<int, 3>& byType);

}  // namespace diag
