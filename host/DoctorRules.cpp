/*
 * Supplies the table of rules by which the doctor judges and the filling of their texts. A rule
 * names an area, a verdict for each role, a condition on the Findings, a reason and perhaps a fix.
 * The conditions only read the record, so they can be asked in any order. JudgeArea takes the
 * table through DoctorRules and calls FillText for the rules it reports, which replaces names in
 * braces by values from the same record. A text may therefore use a placeholder whose value makes
 * sense only while its condition holds.
 */
#include "DoctorRules.h"

#include <cstring>

#include "Meanings.h"
#include "tessary.h"

namespace diag {
namespace {

// Table cells: the verdict a rule gives for a role, or NOT where it does not
// apply.
constexpr std::optional<Verdict> OK{Verdict::Ok};
// NA is a verdict, so a rule that gives it can become the headline of an area. NOT, below, is the
// empty optional: the rule is not even asked for that role.
constexpr std::optional<Verdict> NA{Verdict::NotApplicable};
constexpr std::optional<Verdict> WARN{Verdict::Warning};
constexpr std::optional<Verdict> FAIL{Verdict::Failure};
constexpr std::optional<Verdict> NOT{};

// --- conditions on the findings ---

bool Always(const Findings&) { return true; }

// Asks for a missing export as well. Inquiries that did not run for another reason raise no
// warning and end at the drivers-unknown row.
bool DriversNotRun(const Findings& f) { return !f.drivers.ran && f.drivers.exportMissing; }
bool DriversRan(const Findings& f) { return f.drivers.ran; }
bool KindMisreadOn64(const Findings& f) { return f.drivers.ran && f.drivers.kindMisread && f.drivers.windows64; }
bool KindMisreadOn32(const Findings& f) { return f.drivers.ran && f.drivers.kindMisread && !f.drivers.windows64; }
// The file findings hold only where the module looked for this Windows' files.
bool FilesReadRight(const Findings& f) { return f.drivers.ran && !f.drivers.kindMisread; }
bool NoDriverFile(const Findings& f) { return FilesReadRight(f) && !f.drivers.usbFile && !f.drivers.parallelFile; }
// Asks for ran alone, not for FilesReadRight, so this finding is judged even after a misreading of
// the machine kind.
bool NoSystemDriverKey(const Findings& f) { return f.drivers.ran && !f.drivers.systemDriverKey; }
// A closed device is a problem only beside an installed parallel driver file. Without the file, a
// closed device says nothing new, and a machine with only the USB driver is not blamed for it.
bool DeviceClosed(const Findings& f) {
    return FilesReadRight(f) && f.drivers.parallelFile && !f.drivers.deviceOpened;
}
bool UsbKeyUnregistered(const Findings& f) {
    return FilesReadRight(f) && f.drivers.usbFile && !f.drivers.usbKeyRegistered;
}

// The number means something only with the outcome "state"; in the other cases it may be just the
// default 0, which must not be compared with the state codes.
bool HasState(const ServiceFindings& s, long state) { return s.ran && s.outcome == "state" && s.state == state; }
bool Pending(const ServiceFindings& s) {
    return HasState(s, TESSARY_STATE_START_PENDING) || HasState(s, TESSARY_STATE_STOP_PENDING) ||
           HasState(s, TESSARY_STATE_CONTINUE_PENDING) || HasState(s, TESSARY_STATE_PAUSE_PENDING);
}
bool ServicesNotRun(const Findings& f) {
    return (!f.keysServer.ran && f.keysServer.exportMissing) ||
           (!f.protectionServer.ran && f.protectionServer.exportMissing);
}
// No test of ran is needed: GatherService fills outcome only for an inquiry that ran, and the
// empty text matches nothing.
bool ManagerUnavailable(const Findings& f) {
    return f.keysServer.outcome == "manager-unavailable" || f.protectionServer.outcome == "manager-unavailable";
}
bool KeysServerMissing(const Findings& f) { return f.keysServer.ran && f.keysServer.outcome == "cannot-open"; }
bool KeysServerUnreadable(const Findings& f) { return f.keysServer.outcome == "status-unreadable"; }
bool KeysServerStopped(const Findings& f) { return HasState(f.keysServer, TESSARY_STATE_STOPPED); }
bool KeysServerPaused(const Findings& f) { return HasState(f.keysServer, TESSARY_STATE_PAUSED); }
bool KeysServerPending(const Findings& f) { return Pending(f.keysServer); }
// Tests a range, so it relies on the codes from TESSARY_STATE_STOPPED to TESSARY_STATE_PAUSED
// having no gaps. Codes inside are covered by the stopped, pending, running and paused conditions;
// a code on either side of the range holds here.
bool KeysServerUndefined(const Findings& f) {
    return f.keysServer.ran && f.keysServer.outcome == "state" &&
           (f.keysServer.state < TESSARY_STATE_STOPPED || f.keysServer.state > TESSARY_STATE_PAUSED);
}
bool KeysServerRunning(const Findings& f) { return HasState(f.keysServer, TESSARY_STATE_RUNNING); }
// Only stopped and paused are looked at for the protection server. One that is not installed is no
// problem for any role.
bool ProtectionStopped(const Findings& f) { return HasState(f.protectionServer, TESSARY_STATE_STOPPED); }
bool ProtectionPaused(const Findings& f) { return HasState(f.protectionServer, TESSARY_STATE_PAUSED); }

bool EnvironmentNotRun(const Findings& f) { return !f.environment.ran && f.environment.exportMissing; }
bool EnvironmentUnset(const Findings& f) { return f.environment.ran && !f.environment.set; }
bool EnvironmentEmpty(const Findings& f) { return f.environment.ran && f.environment.set && f.environment.value.empty(); }
// Holds for an empty value too. For a client this changes nothing, because the failure of
// khx-host-empty goes before any ok; for the other roles, which do not need the variable, the area
// is ok with the reason: set to "".
bool EnvironmentSet(const Findings& f) { return f.environment.ran && f.environment.set; }

int KeyTotal(const ServerFindings& s) { return s.keyCounts[0] + s.keyCounts[1] + s.keyCounts[2]; }
bool ServerResult(const Findings& f, int result) { return f.server.ran && f.server.result == result; }
// The two cases of not having run are kept apart: with the export missing the module is
// incomplete, otherwise there was no server to ask.
bool ServerNotRun(const Findings& f) { return !f.server.ran && f.server.exportMissing; }
bool ServerNotAsked(const Findings& f) { return !f.server.ran && !f.server.exportMissing; }
bool NotConnected(const Findings& f) { return ServerResult(f, TESSARY_SERVER_NOT_CONNECTED); }
// No answer is split into three conditions that exclude each other, so one cause gives one
// problem. The length of the name goes first, then the lookup, and NoAnswer takes the rest.
bool HostTooLong(const Findings& f) { return ServerResult(f, TESSARY_SERVER_NO_ANSWER) && f.server.hostTooLong; }
bool NameUnresolved(const Findings& f) {
    // Compares the optional itself. An empty one is not equal to false, so without a lookup this
    // does not hold; writing !nameResolves would test for emptiness instead.
    return ServerResult(f, TESSARY_SERVER_NO_ANSWER) && !f.server.hostTooLong && f.server.nameResolves == false;
}
bool NoAnswer(const Findings& f) {
    // The counterpart: an empty optional differs from false, so both a name that resolves and a
    // lookup that was not made come here.
    return ServerResult(f, TESSARY_SERVER_NO_ANSWER) && !f.server.hostTooLong && f.server.nameResolves != false;
}
bool NoDocument(const Findings& f) { return ServerResult(f, TESSARY_SERVER_NO_DOCUMENT); }
bool NotStored(const Findings& f) { return ServerResult(f, TESSARY_SERVER_NOT_STORED); }
bool Answered(const Findings& f) { return ServerResult(f, TESSARY_SERVER_OK); }
// Holds together with Answered, whose ok row is then only the unused fallback. NoVersion can hold
// at the same time; for a client or a key server the failure given here goes ahead of that
// warning.
bool NoKeys(const Findings& f) { return Answered(f) && KeyTotal(f.server) == 0; }
bool NoVersion(const Findings& f) { return Answered(f) && f.server.version.empty(); }
bool UnknownResult(const Findings& f) { return f.server.ran && FindServerResult(f.server.result) == nullptr; }

// Both numbers have to be known: 5 of 5 is full, 4 of 5 is not, and ? of 5 is neither full nor
// counted. A key with the limit 0 is full at 0 in use. KeyName relies on this test before it reads
// the two numbers.
bool Full(const KeyUsage& key) { return key.inUse && key.hardLimit && *key.inUse >= *key.hardLimit; }
bool Counted(const KeyUsage& key) { return key.inUse && key.hardLimit; }
int FullKeys(const Findings& f) {
    int full = 0;
    for (const KeyUsage& key : f.keys.keys) full += Full(key) ? 1 : 0;
    return full;
}
int CountedKeys(const Findings& f) {
    int counted = 0;
    for (const KeyUsage& key : f.keys.keys) counted += Counted(key) ? 1 : 0;
    return counted;
}
bool KeysNotRun(const Findings& f) { return !f.keys.ran && f.keys.exportMissing; }
bool KeysRead(const Findings& f) { return f.keys.ran && !f.keys.keys.empty(); }
// Every key whose numbers are known has all its licences in use.
bool AllInUse(const Findings& f) { return KeysRead(f) && CountedKeys(f) > 0 && FullKeys(f) == CountedKeys(f); }
// Together with AllInUse this divides the counted keys: of three keys with one uncounted, one full
// key holds here, two full keys hold there. The uncounted key raises SomeUncounted in both cases.
bool SomeInUse(const Findings& f) { return KeysRead(f) && FullKeys(f) > 0 && FullKeys(f) < CountedKeys(f); }
bool SomeUncounted(const Findings& f) {
    return KeysRead(f) && CountedKeys(f) < static_cast<int>(f.keys.keys.size());
}

// --- the table ---

constexpr char kCompleteModule[] =
    "install a complete Tessary.dll, of the same release as tessary-diag";
constexpr char kAdministrator[] = "run tessary-diag doctor again from an administrator's console";
constexpr char kFreeLicence[] =
    "free a licence (end the protected program on a machine that holds one), or add a key with a higher hard limit";

// The three cells stand in the order of Role: client, key server, local key. The order of the rows
// matters within an area. Among problems of equal severity the first row gives the headline, and
// among ok and not applicable rows the first that holds is the fallback. For each role, a row on
// Always therefore comes after the others: placed before drivers-ok, drivers-unknown would be the
// fallback every time. An id may stand in two rows, as drivers-kind-misread does with conditions
// that exclude each other. A row without a fix has a null pointer, which JudgeArea tests.
const DoctorRule kRules[] = {
    // Key drivers: needed with a local key; a key server reads its keys
    // through them; a client takes its licences from the server.
    {"drivers-not-run", Area::Drivers, {NOT, WARN, WARN}, &DriversNotRun,
     "the driver inquiries did not run: {driversSkipped}", kCompleteModule},
    {"drivers-kind-misread", Area::Drivers, {NOT, WARN, WARN}, &KindMisreadOn64,
     "the processor identifier \"{identifier}\" made the module take this 64-bit Windows for a 32-bit one: it did "
     "not look for {usbFile} and {parallelFile} in System32\\drivers",
     "open a console, run `set PROCESSOR_IDENTIFIER=EM64T %PROCESSOR_IDENTIFIER%` in it and run tessary-diag doctor "
     "again from there"},
    {"drivers-kind-misread", Area::Drivers, {NOT, WARN, WARN}, &KindMisreadOn32,
     "the processor identifier \"{identifier}\" made the module take this 32-bit Windows for a 64-bit one: it looked "
     "for the 64-bit driver files, not for {usbFile} and {parallelFile}",
     "open a console, run `set PROCESSOR_IDENTIFIER=x86 %PROCESSOR_IDENTIFIER%` in it and run tessary-diag doctor "
     "again from there"},
    {"drivers-missing", Area::Drivers, {NOT, WARN, FAIL}, &NoDriverFile,
     "no key driver for {kind} Windows: neither {usbFile} nor {parallelFile} is in System32\\drivers",
     "install the key drivers for {kind} Windows"},
    {"system-driver-key-missing", Area::Drivers, {NOT, WARN, FAIL}, &NoSystemDriverKey,
     "the system driver's registry key (HKLM\\SOFTWARE\\Ostrell Technologies\\Quorvane System Driver, 32-bit view) "
     "is missing",
     "install the key drivers again: their setup writes this key"},
    {"device-not-opened", Area::Drivers, {NOT, WARN, WARN}, &DeviceClosed,
     "{parallelFile} is there, but the driver's device \\\\.\\OSTLDRV1 does not open: the driver is not loaded",
     "restart Windows so that the key driver loads; for a parallel-port key, check that the port is enabled"},
    {"usb-key-not-registered", Area::Drivers, {NOT, WARN, WARN}, &UsbKeyUnregistered,
     "{usbFile} is there, but no USB device carries a key driver: the USB key has not been installed",
     "plug the USB key in and let Windows install its driver"},
    {"drivers-not-needed", Area::Drivers, {NA, NOT, NOT}, &Always,
     "a client takes its licences from the key server: it needs no key driver", nullptr},
    {"drivers-ok", Area::Drivers, {NOT, OK, OK}, &DriversRan,
     "the key drivers for {kind} Windows are there: {presentFiles}, system driver {systemDriver}", nullptr},
    {"drivers-unknown", Area::Drivers, {NOT, NA, NA}, &Always, "the driver inquiries did not run", nullptr},

    // Key-server services: a key server needs the keys server running.
    {"services-not-run", Area::Services, {NOT, WARN, NOT}, &ServicesNotRun,
     "the service inquiries did not run: {servicesSkipped}", kCompleteModule},
    {"service-manager-unavailable", Area::Services, {NOT, WARN, NOT}, &ManagerUnavailable,
     "the service control manager could not be opened: nothing is known about the services", kAdministrator},
    {"keys-server-missing", Area::Services, {NOT, FAIL, NOT}, &KeysServerMissing,
     "the keys server (service {keysServer}) is not installed",
     "install the keys server on this machine: it serves the keys to the clients"},
    {"keys-server-unreadable", Area::Services, {NOT, WARN, NOT}, &KeysServerUnreadable,
     "{keysServer} is installed, but its state cannot be read", kAdministrator},
    {"keys-server-stopped", Area::Services, {NOT, FAIL, NOT}, &KeysServerStopped,
     "{keysServer} is installed but stopped", "sc start {keysServer}"},
    {"keys-server-paused", Area::Services, {NOT, FAIL, NOT}, &KeysServerPaused, "{keysServer} is paused",
     "sc continue {keysServer}"},
    {"keys-server-pending", Area::Services, {NOT, WARN, NOT}, &KeysServerPending, "{keysServer} is {keysServerState}",
     "wait a moment and run tessary-diag doctor again; if it stays so: sc stop {keysServer}, then sc start "
     "{keysServer}"},
    {"keys-server-state-undefined", Area::Services, {NOT, WARN, NOT}, &KeysServerUndefined,
     "{keysServer} reports the state {keysServerStateNumber}, which Windows does not define",
     "restart it: sc stop {keysServer}, then sc start {keysServer}"},
    {"protection-server-stopped", Area::Services, {WARN, WARN, WARN}, &ProtectionStopped,
     "{protectionServer} is installed but stopped", "sc start {protectionServer}"},
    {"protection-server-paused", Area::Services, {WARN, WARN, WARN}, &ProtectionPaused,
     "{protectionServer} is paused", "sc continue {protectionServer}"},
    {"keys-server-running", Area::Services, {NOT, OK, NOT}, &KeysServerRunning, "{keysServer} is running", nullptr},
    {"services-not-needed", Area::Services, {NA, NOT, NA}, &Always,
     "no key-server service is needed on {roleNoun}", nullptr},
    {"services-unknown", Area::Services, {NOT, NA, NOT}, &Always, "the service inquiries did not run", nullptr},

    // KHX_HOST: a client needs it to find its key server.
    {"environment-not-run", Area::Environment, {WARN, NOT, NOT}, &EnvironmentNotRun,
     "the environment inquiry did not run: {environmentSkipped}", kCompleteModule},
    {"khx-host-unset", Area::Environment, {FAIL, NOT, NOT}, &EnvironmentUnset,
     "not set: key clients do not know which key server to ask",
     "setx KHX_HOST {setxHost} /M (from an administrator's console), then sign in again"},
    {"khx-host-empty", Area::Environment, {FAIL, NOT, NOT}, &EnvironmentEmpty,
     "set, but empty: key clients do not know which key server to ask",
     "setx KHX_HOST {setxHost} /M (from an administrator's console), then sign in again"},
    {"khx-host-set", Area::Environment, {OK, OK, OK}, &EnvironmentSet, "set to {khxHost}", nullptr},
    {"khx-host-not-needed", Area::Environment, {NOT, NA, NA}, &Always, "not needed on {roleNoun}",
     nullptr},
    {"environment-unknown", Area::Environment, {NA, NOT, NOT}, &Always, "the environment inquiry did not run",
     nullptr},

    // The network key server: a client needs it to answer with keys; a key
    // server should answer for itself.
    {"server-not-run", Area::Server, {WARN, WARN, WARN}, &ServerNotRun,
     "the server inquiry did not run: {serverSkipped}", kCompleteModule},
    {"server-not-named", Area::Server, {FAIL, NOT, NOT}, &ServerNotAsked,
     "no key server to ask: KHX_HOST is not set and no --server was given",
     "set KHX_HOST (setx KHX_HOST {setxHost} /M), or give --server HOST"},
    {"no-network", Area::Server, {FAIL, FAIL, WARN}, &NotConnected, "the machine reports no network connection",
     "connect this machine to the network"},
    {"server-name-too-long", Area::Server, {FAIL, FAIL, WARN}, &HostTooLong,
     "the server name {host} is longer than the 36 characters the module's address holds",
     "use the server's address, or a shorter name for it"},
    {"server-name-unresolved", Area::Server, {FAIL, FAIL, WARN}, &NameUnresolved,
     "the server name {host} does not resolve",
     "check the name in KHX_HOST or --server, or give the server's address; can this machine reach its name server?"},
    {"server-no-answer", Area::Server, {FAIL, FAIL, WARN}, &NoAnswer, "{host} does not answer on port {port}",
     "nothing answers on port {port} of {host}: is the server running, is the port open in its firewall"},
    {"server-no-document", Area::Server, {FAIL, FAIL, WARN}, &NoDocument,
     "{host} answers on port {port}, but has no keyinfo.xml",
     "is {host} the key server? Another program may hold port {port} there"},
    {"document-not-stored", Area::Server, {FAIL, FAIL, WARN}, &NotStored,
     "the server's keyinfo.xml could not be stored in the working folder",
     "the working folder is not writable: run tessary-diag from a folder you can write to"},
    {"server-without-keys", Area::Server, {FAIL, FAIL, WARN}, &NoKeys,
     "{host} answers, but its document holds no key the readers can take",
     "on the key server: is the hardware key plugged in, and its driver installed?"},
    {"server-without-version", Area::Server, {WARN, WARN, WARN}, &NoVersion,
     "the document gives no server version within its first 500 bytes",
     "check that {host} runs a key server: its keyinfo.xml names the ServerVersion first"},
    {"server-result-undefined", Area::Server, {WARN, WARN, WARN}, &UnknownResult,
     "the server inquiry returned {serverResult}, a result the module does not define", kCompleteModule},
    {"server-answers", Area::Server, {OK, OK, OK}, &Answered,
     "{host} answers on port {port}: version {serverVersion}, {keyTotal} keys ({keysByType})", nullptr},
    {"server-not-named", Area::Server, {NOT, NA, NA}, &Always,
     "no key server named (give --server HOST, or set KHX_HOST)", nullptr},

    // The stored keys: licences in use against hard limits.
    {"keys-not-run", Area::Keys, {WARN, WARN, WARN}, &KeysNotRun, "the readers did not run: {keysSkipped}",
     kCompleteModule},
    {"all-licences-in-use", Area::Keys, {FAIL, FAIL, WARN}, &AllInUse, "every licence is in use: {fullKeys}",
     kFreeLicence},
    {"licences-in-use", Area::Keys, {WARN, WARN, WARN}, &SomeInUse, "all licences of {fullKeys} are in use",
     kFreeLicence},
    {"licences-uncounted", Area::Keys, {WARN, WARN, WARN}, &SomeUncounted,
     "the licence counts of {uncountedKeys} are not numbers",
     "check HardLimit and LicenseInUse of these keys in the server's keyinfo.xml"},
    {"licences-free", Area::Keys, {OK, OK, OK}, &KeysRead, "{inUse} of {hardLimits} licences in use on {keyCount}",
     nullptr},
    {"no-keys-read", Area::Keys, {NA, NA, NA}, &Always, "{keysNotRead}", nullptr},
};

// --- placeholders ---

bool Windows64(const Findings& f) { return f.drivers.windows64; }
// The name follows what Windows says of itself, not what the module took it for, so after a
// misreading it names the file that should have been looked for.
std::string UsbFileName(const Findings& f) { return Windows64(f) ? "QVDUSB64.SYS" : "QRVANUSB.SYS"; }
std::string ParallelFileName(const Findings& f) { return Windows64(f) ? "QUORVANE64.SYS" : "QUORVANE.SYS"; }

// The separator goes in front of a part once the text holds something: "a", "b", "c" with ", "
// give "a, b, c". No parts give the empty text.
std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string PresentFiles(const Findings& f) {
    std::vector<std::string> present;
    if (f.drivers.usbFile) present.push_back(UsbFileName(f));
    if (f.drivers.parallelFile) present.push_back(ParallelFileName(f));
    return present.empty() ? "no driver file" : Joined(present, " and ");
}

// Reads both optionals without a test, so it may be called only for keys that are Counted.
// FullKeyList keeps to that, as Full includes it.
std::string KeyName(const KeyUsage& key) {
    return key.serialNumber + " (" + key.typeCode + ", " + std::to_string(*key.inUse) + " of " +
           std::to_string(*key.hardLimit) + ")";
}

std::string FullKeyList(const Findings& f) {
    std::vector<std::string> full;
    for (const KeyUsage& key : f.keys.keys) {
        if (Full(key)) full.push_back(KeyName(key));
    }
    return Joined(full, ", ");
}

std::string UncountedKeyList(const Findings& f) {
    std::vector<std::string> uncounted;
    for (const KeyUsage& key : f.keys.keys) {
        if (!Counted(key)) uncounted.push_back(key.serialNumber + " (" + key.typeCode + ")");
    }
    return Joined(uncounted, ", ");
}

// The pointer to member selects the field, so one loop serves both totals. Keys with an unknown
// number are left out of both, which keeps the totals comparable: 2 of 5, 3 of ? and 1 of 4 give 3
// in use, 9 as the limit and, by CountedKeys, 2 keys.
long long Sum(const Findings& f, std::optional<long long> KeyUsage::*field) {
    long long sum = 0;
    for (const KeyUsage& key : f.keys.keys) {
        if (Counted(key)) sum += *(key.*field);
    }
    return sum;
}

std::string KeysByType(const Findings& f) {
    std::vector<std::string> parts;
    parts.reserve(3);
    for (int i = 0; i < 3; ++i) parts.push_back(std::string(kKeyTypeCodes[i]) + " " + std::to_string(f.server.keyCounts[i]));
    return Joined(parts, ", ");
}

// Tells three cases apart for the last row of the keys area: the readers ran and found nothing,
// the server was asked but the readers did not run, or neither ran.
std::string KeysNotRead(const Findings& f) {
    if (f.keys.ran) return "the server's document holds no key";
    return f.server.ran ? "no keys were read: the server's document was not stored in this run"
                        : "no keys were read: no key server was asked";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Holds a plain function pointer, so the lambdas in the table must not capture anything; whatever
// a value needs comes in as the findings or the role.
struct Placeholder {
    const char* name;
    std::string (*value)(const Findings&, Role);
};

// The names are compared exactly with what stands between the braces in the rules and in the
// details of Doctor.cpp, so a renamed row has to be renamed there as well; otherwise its braces
// appear in the report as written. A value is computed only when a text uses it.
constexpr Placeholder kPlaceholders[] = {
    {"kind", [](const Findings& f, Role) { return std::string(Windows64(f) ? "64-bit" : "32-bit"); }},
    {"usbFile", [](const Findings& f, Role) { return UsbFileName(f); }},
    {"parallelFile", [](const Findings& f, Role) { return ParallelFileName(f); }},
    {"presentFiles", [](const Findings& f, Role) { return PresentFiles(f); }},
    {"systemDriver",
     [](const Findings& f, Role) {
         return f.drivers.systemDriverVersion.empty() ? std::string("without a version")
                                                      : f.drivers.systemDriverVersion;
     }},
    {"identifier", [](const Findings& f, Role) { return f.drivers.processorIdentifier; }},
    {"driversSkipped", [](const Findings& f, Role) { return f.drivers.skipped; }},
    {"servicesSkipped",
     [](const Findings& f, Role) {
         return f.keysServer.skipped.empty() ? f.protectionServer.skipped : f.keysServer.skipped;
     }},
    {"keysServer", [](const Findings&, Role) { return std::string(kKeysServer.serviceName); }},
    {"protectionServer", [](const Findings&, Role) { return std::string(kProtectionServer.serviceName); }},
    {"keysServerState", [](const Findings& f, Role) { return f.keysServer.meaning; }},
    {"keysServerStateNumber", [](const Findings& f, Role) { return std::to_string(f.keysServer.state); }},
    {"roleNoun", [](const Findings&, Role role) { return std::string(RoleNoun(role)); }},
    {"environmentSkipped", [](const Findings& f, Role) { return f.environment.skipped; }},
    {"khxHost", [](const Findings& f, Role) { return Quoted(f.environment.value); }},
    // Without KHX_HOST, a host the server inquiry asked came from --server.
    {"setxHost",
     [](const Findings& f, Role) {
         // The word SERVER is shown when no host is known or when KHX_HOST is set, even if empty.
         // With the variable unset and the host keyhost, the fix reads "setx KHX_HOST keyhost /M".
         return !f.environment.set && !f.server.host.empty() ? f.server.host : std::string("SERVER");
     }},
    {"serverSkipped", [](const Findings& f, Role) { return f.server.skipped; }},
    {"host", [](const Findings& f, Role) { return f.server.host; }},
    {"port", [](const Findings& f, Role) { return std::to_string(f.server.port); }},
    {"serverResult", [](const Findings& f, Role) { return std::to_string(f.server.result); }},
    {"serverVersion", [](const Findings& f, Role) { return Quoted(f.server.version); }},
    {"keyTotal", [](const Findings& f, Role) { return std::to_string(KeyTotal(f.server)); }},
    {"keysByType", [](const Findings& f, Role) { return KeysByType(f); }},
    {"keysSkipped", [](const Findings& f, Role) { return f.keys.skipped; }},
    {"fullKeys", [](const Findings& f, Role) { return FullKeyList(f); }},
    {"uncountedKeys", [](const Findings& f, Role) { return UncountedKeyList(f); }},
    {"inUse", [](const Findings& f, Role) { return std::to_string(Sum(f, &KeyUsage::inUse)); }},
    {"hardLimits", [](const Findings& f, Role) { return std::to_string(Sum(f, &KeyUsage::hardLimit)); }},
    {"keyCount",
     [](const Findings& f, Role) {
         const int counted = CountedKeys(f);
         return std::to_string(counted) + (counted == 1 ? " key" : " keys");
     }},
    {"keysNotRead", [](const Findings& f, Role) { return KeysNotRead(f); }},
};

}  // namespace

// The count follows from the size of the array, so a new row needs no change here.
DoctorRuleList DoctorRules() { return {kRules, sizeof kRules / sizeof kRules[0]}; }

// Works through the text once, from left to right. Inserted values are not looked at again, so
// braces in a host or version text pass through as they are. In "{host} answers" with the host h1,
// end lands on the closing brace, the name between is host, h1 is added and the scan goes on at
// the blank.
std::string FillText(const char* text, const Findings& findings, Role role) {
    std::string filled;
    for (const char* p = text; *p != '\0';) {
        // An opening brace without a closing one later in the text leaves end null and is copied
        // like any other character, so the loop moves on by at least one character each time.
        const char* end = *p == '{' ? std::strchr(p, '}') : nullptr;
        if (end == nullptr) {
            filled += *p++;
            continue;
        }
        const std::string name(p + 1, end);
        bool known = false;
        for (const Placeholder& placeholder : kPlaceholders) {
            if (name == placeholder.name) {
                filled += placeholder.value(findings, role);
                known = true;
                break;
            }
        }
        if (!known) filled.append(p, end + 1);  // a brace of the text itself
        p = end + 1;
    }
    return filled;
}

}  // namespace diag
