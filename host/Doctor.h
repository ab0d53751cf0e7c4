// tessary-diag doctor: what a healthy hardware-key installation is, judged
// from the decoded findings of the inquiries `all` runs. The findings are
// gathered into one flat record, the rules (DoctorRules.cpp) read it, and
// each area gets one verdict with its reason and, where something is wrong,
// what to do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Inquiry.h"

namespace diag {

enum class Area { Drivers, Services, Environment, Server, Keys };
// In the order of severity: an area's verdict is its worst problem.
enum class Verdict { Ok, NotApplicable, Warning, Failure };
enum class Role { Client, Server, Local };

struct DriverFindings {
    bool ran = false;              // all three driver inquiries ran
    bool exportMissing = false;
    std::string skipped;           // why one did not run
    bool windows64 = false;        // what Windows says
    std::string processorIdentifier;
    bool kindMisread = false;      // the module's 64-bit test disagrees with Windows
    // The files for the module's kind of machine, as GetUSBDriverStatus and
    // GetParallelDriverStatus found them.
    bool usbFile = false;
    bool parallelFile = false;
    bool systemDriverKey = false;
    std::string systemDriverVersion;
    bool deviceOpened = false;
    bool usbKeyRegistered = true;  // false: the module said no USB device instance carries a key driver
    std::string usbRegistration;   // the decoded text
};

struct ServiceFindings {
    bool ran = false;
    bool exportMissing = false;
    std::string skipped;
    std::string name;     // the Windows service name
    std::string outcome;  // as decoded: state, cannot-open, status-unreadable, manager-unavailable
    long state = 0;       // with outcome "state"
    std::string stateName;
    std::string meaning;
};

struct EnvironmentFindings {
    bool ran = false;
    bool exportMissing = false;
    std::string skipped;
    bool set = false;
    std::string value;
};

struct ServerFindings {
    bool ran = false;
    bool exportMissing = false;
    std::string skipped;  // also: no key server to ask
    std::string host;
    std::string keyType;
    int port = 0;
    std::string document;  // the address asked
    int result = 0;
    std::string version;
    int keyCounts[3] = {0, 0, 0};  // VTX, ZDL, ZQW
    bool hostTooLong = false;
    std::optional<bool> nameResolves;  // the host's own lookup, on result 8
    std::string why;                   // what it found
};

// One key's licences. The numbers are read from the keys inquiry's decoded
// `usage`, which any reading of the document may fill; empty when the text
// is not a number.
struct KeyUsage {
    std::string serialNumber;
    std::string typeCode;
    std::string partNumber;
    std::optional<long long> inUse;
    std::optional<long long> hardLimit;
    std::string dropped;  // why the module's readers left it out; empty: they read it
};

struct KeysFindings {
    bool ran = false;
    bool exportMissing = false;
    std::string skipped;
    std::vector<KeyUsage> keys;
};

struct Findings {
    DriverFindings drivers;
    ServiceFindings protectionServer;
    ServiceFindings keysServer;
    EnvironmentFindings environment;
    ServerFindings server;
    KeysFindings keys;
    std::vector<std::string> notes[5];  // the inquiries' notes, by area
};

Findings GatherFindings(const std::vector<InquiryOutcome>& outcomes);

struct RoleChoice {
    Role role = Role::Local;
    bool inferred = false;
    std::string reason;  // why auto chose it
};

// `name`: auto, client, server or local.
RoleChoice ChooseRole(const std::string& name, const Findings& findings);

struct Problem {
    const char* rule;  // the rule's id
    Verdict verdict;
    std::string reason;
    std::string fix;   // empty for ok and not applicable
};

struct AreaVerdict {
    Area area;
    Verdict verdict = Verdict::NotApplicable;
    const char* rule = "";
    std::string reason;
    std::string fix;
    std::vector<Problem> problems;     // every warning and failure, the headline's first
    std::vector<std::string> details;  // what the findings show, one line each
};

std::vector<AreaVerdict> Judge(const Findings& findings, Role role);
bool AnyFailed(const std::vector<AreaVerdict>& verdicts);

// Names as the JSON document and the reports give them.
const char* AreaId(Area area);     // drivers, services, environment, server, keys
const char* AreaTitle(Area area);  // Key drivers, ...
const char* VerdictId(Verdict verdict);  // ok, warning, failure, not-applicable
const char* RoleId(Role role);           // client, server, local
const char* RoleNoun(Role role);         // "a client", "a key server", "a machine with a local key"

// The inquiries that make up an area, for the module's own lines.
bool InquiryBelongsTo(const InquiryOutcome& outcome, Area area);

}  // namespace diag
