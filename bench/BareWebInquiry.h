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
struct InquirySteps {
    double open = 0;      // InternetOpenA
    double connected = 0; // InternetGetConnectedState
    double probe = 0;     // the root address: canonicalised, opened
    double document = 0;  // keyinfo.xml: canonicalised, opened
    double stream = 0;    // CreateFileW, the reads and writes, the file closed
    double close = 0;     // the three internet handles closed
};

// What the sequence may do otherwise than the module, to show what the
// module's fixed choices cost: the defaults are the module's.
struct BareOptions {
    unsigned long chunk = 4096;
    bool cacheFile = true;  // INTERNET_FLAG_NEED_FILE; without it, INTERNET_FLAG_NO_CACHE_WRITE
};

// Asks `host` on port 6002, as GetNetworkServerDetails("Vantorix", host, ...)
// does; with `steps`, adds each step's time to it.
BareInquiryResult BareWebInquiry(const std::string& host, const wchar_t* file, InquirySteps* steps = nullptr,
                                 const BareOptions& options = BareOptions());

}  // namespace bench
