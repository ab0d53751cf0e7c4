// The WinINet calls of one server inquiry, made bare: the root handle, the
// connection test, the two canonicalised opens with the module's flags, the
// document streamed to the file in 4096-byte chunks (no more of it than the
// module stores), the closes. This is the floor for the module's inquiry and
// for its streaming.
#pragma once

#include <string>

namespace bench {

struct BareInquiryResult {
    bool stored = false;
    unsigned long long bytes = 0;
};

// Seconds spent in each step of the sequence, added up over inquiries.
enum { kStepCount = 6 };
extern const char* const kStepNames[kStepCount];
struct InquirySteps {
    double seconds[kStepCount] = {};
};

// What the sequence does, in a line, for the report.
std::string BareWebInquiryAbout();

// Asks `host` on port 6002, as GetNetworkServerDetails("Vantorix", host, ...)
// does; with `steps`, adds each step's time to it.
BareInquiryResult BareWebInquiry(const std::string& host, const wchar_t* file, InquirySteps* steps = nullptr);

}  // namespace bench
