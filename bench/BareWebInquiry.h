// The WinINet calls of one server inquiry, made bare: the root handle, the
// connection test, the two canonicalised opens with the module's flags, the
// document streamed to the file in 4096-byte chunks, the closes. This is the
// floor for the module's inquiry and for its streaming.
#pragma once

#include <string>

namespace bench {

struct BareInquiryResult {
    bool stored = false;
    unsigned long long bytes = 0;
};

// Asks `host` on port 6002, as GetNetworkServerDetails("Vantorix", host, ...) does.
BareInquiryResult BareWebInquiry(const std::string& host, const char* file);

}  // namespace bench
