// The text report: each inquiry's heading, the module's lines as they come
// (tag, a blank, the text exactly as sent), then the decoded summary.
#pragma once

#include "Output.h"
#include "Session.h"

namespace diag {

class TextReport : public InquiryObserver {
public:
    explicit TextReport(Output& out) : out_(out) {}

    void started(const InquiryOutcome& outcome) override;
    void line(const ModuleLine& line) override;
    void console(const std::string& text) override;
    void finished(const InquiryOutcome& outcome) override;

private:
    void print(const std::string& text);
    Output& out_;
};

// The export's name as a heading shows it.
std::string CallName(const InquiryOutcome& outcome);
// A quoted argument list for headings: ("Vantorix", "host").
std::string CallText(const InquiryOutcome& outcome);
// The inquiry's heading without "== ": drivers all: GetDriverStatus().
std::string HeadingText(const InquiryOutcome& outcome);
// "GetDriverStatus returned 51 (0x33)", or "not run: why".
std::string ResultText(const InquiryOutcome& outcome);
// The decoded summary, each line indented by three blanks.
std::string SummaryText(const InquiryOutcome& outcome);
// The module's own standard output, each line marked "(stdout) ".
std::string ConsoleLines(const std::string& console);

}  // namespace diag
