// --html FILE: the run as one self-contained HTML page, readable offline
// and as a mail attachment (inline style, no script, nothing fetched): the
// verdicts as a coloured table, each inquiry's lines and decoded summary,
// the keys and the machine's facts. A key server is not trusted, nor is the
// machine: every text they gave is escaped.
#pragma once

#include <string>

#include "RunResult.h"

namespace diag {

// A text (UTF-8, as every text in the host) as HTML text: markup characters
// escaped, control characters shown as their pictures.
std::string HtmlText(const std::string& utf8);
// The host's own prose (reasons, fixes, details, notes) as HTML text, each
// `span` between backticks as code whose words never break at a hyphen; a
// backtick without its partner stays as it is.
std::string ProseHtml(const std::string& utf8);

std::string HtmlPage(const RunResult& run);

}  // namespace diag
