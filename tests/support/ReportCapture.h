// Collects what the module reports, through a sink registered with
// vestrial.dll for the lifetime of the object.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "vestrial.h"

namespace testing_support {

struct CapturedRecord {
    int kind = VESTRIAL_RECORD_LINE;
    int level = 0;
    std::string text, tag, version;
    unsigned long threadId = 0;
    unsigned long sequence = 0;
};

class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::vector<CapturedRecord> records() const;  // lines and section starts, in order
    std::vector<std::string> lines() const;       // the texts of the line records
    int sections() const;                         // how many section starts
    void clear();
    // What the sink answers from now on (non-zero: the line is not recorded).
    void answer(int result);

private:
    static int __cdecl Sink(void* context, const VestrialRecord* record);
    mutable CRITICAL_SECTION lock_;
    std::vector<CapturedRecord> records_;
    int answer_ = 0;
};

}  // namespace testing_support
