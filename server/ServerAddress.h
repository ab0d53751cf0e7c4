// The two addresses of one server inquiry: the base address that probes the
// key server and the address of its key information document.
#pragma once

#include "LineText.h"

namespace tessary {

class ServerAddresses {
public:
    // Composed in storage of their own size, for a host of any length.
    ServerAddresses(const char* serverHost, const char* portPart, const char* documentName);

    const char* base() const { return base_.c_str(); }          // "http://", host, port part
    const char* document() const { return document_.c_str(); }  // the base and the document name
    // False only when memory ran out and an address was cut short.
    bool whole() const { return whole_; }

private:
    LineText base_;
    LineText document_;
    bool whole_;
};

}  // namespace tessary
