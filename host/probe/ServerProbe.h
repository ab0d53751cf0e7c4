// The host's own short look at a key server that the module's inquiry left
// waiting or could not reach: the name looked up, a connection made and a
// request for the document sent, each step bounded, so that a silent server
// is told apart from a refusing, a dropping and a slow one.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "HostLookup.h"

namespace diag {

enum class ProbeOutcome {
    Unresolved,      // the name does not resolve
    ResolverSilent,  // the lookup did not end within the wait
    Refused,         // the connection was refused
    NoConnection,    // no answer to the connection within the wait (dropped packets)
    Silent,          // connected, but not a byte came back
    Slow,            // an answer came, but did not end within the wait
    Answered,        // an answer came whole
    Failed,          // the connection failed otherwise (error, systemText)
    HeadTooLong,     // the answer's head ran on past what a head takes, without its end
    TooLong,         // the answer ran on past what the module stores
};

struct ServerProbe {
    ProbeOutcome outcome = ProbeOutcome::Failed;
    HostLookup lookup;        // as far as it went
    long long bytes = 0;      // of the answer, within the wait
    long long readingMs = 0;  // how long the answer was read
    int error = 0;            // Winsock's, for Failed
    std::string systemText;   // its text, UTF-8
    // The answer's head, when it came: its status and the length it declared.
    int status = 0;  // 0: no status line
    std::optional<long long> contentLength;
    std::string location;  // the Location header, as sent; empty: none
};

// What the look asks for: the document (GET), or its head alone (HEAD), to
// set beside an answer the module stored.
enum class ProbeRequest { Document, Head };

// A slow answer as it came: "N bytes in T s".
std::string SlownessText(const ServerProbe& probe);
// An answer the look stopped reading (HeadTooLong, TooLong), as it came.
std::string EndlessText(const ServerProbe& probe);

// `host` (ANSI) on `port`, every step within `wait` in all.
ServerProbe ProbeServer(const std::string& host, int port, std::chrono::milliseconds wait,
                        ProbeRequest request = ProbeRequest::Document);

}  // namespace diag
