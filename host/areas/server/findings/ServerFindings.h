// The network key server area: what GetNetworkServerDetails decodes to,
// which its rules judge.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DocumentHold.h"
#include "FullReading.h"
#include "HostLookup.h"
#include "ServerProbe.h"

namespace diag {

// Keys the server's document held, by type code (VTX, ZDL, ZQW).
using KeyCounts = std::array<int, 3>;

// What GetNetworkServerDetails decoded to, with what the host's own looks
// found; the area's rules judge it as it stands.
struct ServerAnswer {
    // Whether the inquiry ran, and if not, why; its result (from its record).
    bool ran = false;
    bool exportMissing = false;
    std::string skipped;  // also: no key server to ask
    int result = 0;
    std::string host;     // as given, UTF-8
    std::string keyType;  // the key type name, UTF-8
    const char* resultName = "unknown";
    const char* meaning = "";
    int port = 0;
    std::string address;       // the server's root address
    std::string document;      // the document's address
    std::optional<std::string> serverVersion;  // as the line gave it
    std::optional<KeyCounts> keyCounts;        // empty: no connection, nothing counted
    std::optional<HostLookup> lookup;          // the host's own lookup, on result 8
    std::optional<std::string> why;            // what it found
    std::optional<std::size_t> cutAfter;       // the stored answer's bytes, when it ends before its root closes
                                               // or before the length the server declared
    std::optional<long long> declaredLength;   // what the server's answer declared, by the host's own request
    int errorStatus = 0;                       // the HTTP status of an error page (400 and over); 0: none
    bool utf16 = false;                        // the document is UTF-16
    std::string notKeyDocument;                // what it is instead ("an HTML page", ...); empty: a key document
    std::string redirectedTo;                  // where the server sends the request for keyinfo.xml; empty: nowhere
    std::optional<std::size_t> secondAnswerAt;  // a second answer stored with the first, from this byte
    std::string source;                        // where the stored document came from, as the keys area says it
    bool finished = true;                      // false: the host stopped waiting at its deadline
    int deadlineSeconds = 0;
    std::size_t outgrownBytes = 0;             // the host stopped waiting early: the call grew the process by more
                                               // than this; 0: it waited to its deadline
    std::optional<ServerProbe> probe;          // the host's own look, when the inquiry did not answer
    // On result 0: the document as the host took it right after the call,
    // which every later step of the run judges, and the serial numbers the
    // module's lines reported from it.
    std::shared_ptr<const TakenDocument> stored;
    // Those bytes read in full, once for the run: the keys inquiry judges the same reading.
    std::shared_ptr<const FullReading> storedReading;
    const char* notStoredFix = nullptr;  // on result 10: what to do about the cause found
    std::vector<std::string> reportedSerials;
};

}  // namespace diag
