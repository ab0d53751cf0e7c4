// One run as the JSON document and the HTML report show it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DoctorReport.h"
#include "Inquiry.h"
#include "MachineFacts.h"

namespace diag {

struct Report {
    std::string modulePath;
    std::string command;  // the inquiry as named on the command line
    std::vector<InquiryOutcome> outcomes;
    MachineFacts machine;
    std::optional<DoctorRun> doctor;  // doctor only
    std::vector<std::string> notes;   // why the run stopped before its inquiries
    int exitCode = 0;
};

}  // namespace diag
