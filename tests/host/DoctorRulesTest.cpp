// The doctor's rules as a table of decoded findings and the verdicts they
// give: each case starts from the demo installation's findings (every area
// healthy) and changes what its state changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Doctor.h"
#include "DriversArea.h"
#include "EnvironmentArea.h"
#include "InquiryRecord.h"
#include "KeysArea.h"
#include "ServerArea.h"
#include "ServicesArea.h"
#include "RuleEngine.h"
#include "tessary.h"

namespace {

using diag::Role;
using diag::Verdict;
using Area = std::string;  // an area by its id

// What each area's rules judge, as the doctor gathers it from a run.
struct Findings {
    // Value-initialised findings stand for a run in which nothing ran: the DoctorRole cases and
    // EveryAreaHasAVerdictWhateverTheFindings start from there, the others from Healthy().
    diag::DriverFindings drivers;
    // The two services are gathered apart but judged as one area: Areas joins them into a
    // ServicePair, so these six members make five areas.
    diag::ServiceFindings keysServer;
    diag::ServiceFindings protectionServer;
    diag::EnvironmentValue environment;
    diag::ServerAnswer server;
    diag::KeysFindings keys;
};

// The areas of `f`, in the doctor's order.
struct Areas {
    // Pairs each area's rules with its part of the findings. Drivers and keys get no Tell
    // function, so they add nothing to the facts that the role and the other areas draw on.
    explicit Areas(const Findings& f)
        : drivers(diag::DriverRules(), f.drivers),
          services(diag::ServiceRules(), {f.keysServer, f.protectionServer}, &TellServices),
          environment(diag::EnvironmentRules(), f.environment, &TellEnvironment),
          server(diag::ServerRules(), f.server, &TellServer),
          keys(diag::KeysRules(), f.keys) {}
    // The pointers lead into this object, so the list is good only while the Areas lives. The
    // callers below build it as a temporary inside one full expression, which keeps it alive until
    // the call that uses the list has returned. The order here is the order of the verdicts that
    // kEveryArea is compared with.
    std::vector<const diag::Gathered*> all() const { return {&drivers, &services, &environment, &server, &keys}; }

    // What the areas tell the role and each other, as their AreaSpecs do.
    static void TellServices(const diag::ServicePair& s, diag::RunFacts& facts) {
        // Both outcomes mean that the service exists, even when its state could not be read;
        // "cannot-open" and "manager-unavailable" leave the fact false. The protection server has
        // no say in it, so it does not make a machine a key server.
        facts.keysServerInstalled = s.keysServer.outcome == "state" || s.keysServer.outcome == "status-unreadable";
    }
    static void TellEnvironment(const diag::EnvironmentValue& e, diag::RunFacts& facts) {
        // An unset variable leaves khxHost as it was, while one that is set without a value gives
        // the empty string. The texts "is not set" and "is empty" depend on that difference.
        if (e.set) facts.khxHost = e.value.value_or(std::string());
    }
    static void TellServer(const diag::ServerAnswer& s, diag::RunFacts& facts) {
        facts.serverHost = s.host;
        // A host counts as usable unless a lookup was made and failed. With no lookup at all it is
        // usable, so the fix for an unset KHX_HOST may name it; after HostLookup{} it is not, and
        // the fix falls back to the word SERVER.
        facts.serverHostUsable = !(s.lookup && !s.lookup->resolved);
        // Asked and finished are told apart: after Unanswered(f, -1, ...) the inquiry still ran
        // but did not finish.
        facts.serverAsked = s.ran;
        facts.serverFinished = s.finished;
    }

    // One member per area, typed by the findings its rules read; services takes the pair rather
    // than a single ServiceFindings.
    diag::GatheredAs<diag::DriverFindings> drivers;
    diag::GatheredAs<diag::ServicePair> services;
    diag::GatheredAs<diag::EnvironmentValue> environment;
    diag::GatheredAs<diag::ServerAnswer> server;
    diag::GatheredAs<diag::KeysFindings> keys;
};

// Runs all five areas even when a test looks at one, because an area's text can depend on facts
// another area tells. Each rule id in ignored marks its problem as accepted.
std::vector<diag::AreaVerdict> Judge(const Findings& f, Role role, const std::vector<std::string>& ignored = {}) {
    // Not a recursion: a vector of Gathered pointers does not convert to Findings, so
    // argument-dependent lookup takes this unqualified call to diag::Judge.
    return Judge(Areas(f).all(), role, ignored);
}

// The role is chosen from the facts the areas tell, not from the findings themselves, so a finding
// that no Tell function passes on cannot change it.
diag::RoleChoice ChooseRole(const std::string& given, const Findings& f) {
    return diag::ChooseRole(given, diag::FactsOf(Areas(f).all()));
}

// Builds a key whose two counts are known. Cases that need a count that is no number write the
// braces themselves, with std::nullopt in the place of inUse.
diag::KeyUsage Key(const char* serial, const char* type, diag::LicenceNumber inUse, diag::LicenceNumber hardLimit) {
    return {serial, type, "KV1000-01", inUse, hardLimit, "", {}};
}

// What the demo installation gives on 64-bit Windows.
Findings Healthy() {
    // The baseline of nearly every test below. Several tests quote its values in full sentences,
    // such as the host, port 6002 and version 8.5.1, so a change here changes the texts they
    // expect.
    Findings f;
    auto& d = f.drivers;
    d.ran = true;
    d.windows64 = true;
    d.processorIdentifier = "AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD";
    // usbKeyRegistered and kindMisread are not set here. The healthy verdict relies on their
    // initial values raising no problem, and the cases that need them otherwise set them.
    d.usbFile = d.parallelFile = d.systemDriverKey = d.deviceOpened = true;
    d.systemDriverVersion = "7.6.1";
    // Filled by position: the fifth value is the outcome, the sixth the state and the last its
    // meaning. The state number is of use to the rules for a service whose outcome is "state".
    f.keysServer = {true, false, "", TESSARY_KEYS_SERVICE, "state", 4, "SERVICE_RUNNING", "running"};
    // A protection server that is not installed is part of a healthy machine: the services area is
    // still expected to be ok for a key server.
    f.protectionServer = {true, false, "", TESSARY_PROTECTION_SERVICE, "cannot-open", 0, "", "not installed"};
    // The last two values are set and value. Cases that unset the variable may leave the value
    // standing, since TellEnvironment reads it only when set is true.
    f.environment = {true, false, "", true, "keys.example"};
    // finished, result, lookup and probe keep their initial values, which must mean an answered
    // inquiry without trouble. With no lookup recorded, TellServer counts the host as usable.
    auto& s = f.server;
    s.ran = true;
    s.host = "keys.example";
    s.keyType = "Vantorix";
    s.port = 6002;
    s.document = "http://keys.example:6002/keyinfo.xml";
    s.serverVersion = "8.5.1";
    // Two VTX, one ZDL and one ZQW, matching the four keys listed below. The two are separate
    // findings: the server area speaks from these counts and the keys area from the list, so
    // changing one does not change the other.
    s.keyCounts = diag::KeyCounts{2, 1, 1};
    // Every key has a licence free (3 of 25, 0 of 5, 1 of 2, 1 of 10), so no licence rule applies
    // until a case fills one up.
    f.keys.ran = true;
    f.keys.keys = {Key("3F2A0B11", "VTX", 3, 25), Key("3F2A0B12", "VTX", 0, 5), Key("7D0915A3", "ZDL", 1, 2),
                   Key("51C4D7E2", "ZQW", 1, 10)};
    return f;
}

// Returns a copy, because callers pass the temporary result of Judge and a reference into it would
// dangle. Area is a std::string, so ids are compared by their characters and not by address.
diag::AreaVerdict VerdictFor(const std::vector<diag::AreaVerdict>& verdicts, const Area& area) {
    for (const diag::AreaVerdict& verdict : verdicts) {
        if (diag::AreaId(verdict.area) == area) return verdict;
    }
    // An area without a verdict ends the test with an exception, which GoogleTest reports as a
    // failure, instead of handing back an empty verdict that could satisfy a weak check.
    throw std::logic_error("no verdict for the area");
}

// A server inquiry without an answer: result 8, or (-1) none within the
// deadline, and what the host's own look found.
void Unanswered(Findings& f, int result, diag::ProbeOutcome outcome) {
    // With -1 the inquiry is unfinished and its result is stored as 0, so a rule that read the
    // result without looking at finished would take it for one that had ended. With 8 it finished,
    // and the result is 8.
    f.server.finished = result >= 0;
    f.server.result = result >= 0 ? result : 0;
    f.server.deadlineSeconds = 2;
    diag::ServerProbe probe;
    // The lookup is not touched here: a case for a name that does not resolve sets it as well,
    // after this call. Byte count and reading time are the same whatever the outcome.
    probe.outcome = outcome;
    probe.bytes = 42;
    probe.readingMs = 1000;
    f.server.probe = probe;
}

struct RuleCase {
    // Becomes part of the GoogleTest name, which must be unique in its suite and made of letters,
    // digits and underscores.
    const char* name;
    Role role;
    // Applied to a fresh Healthy(), so the cases do not affect one another and each one lists just
    // its differences.
    std::function<void(Findings&)> change;
    const char* area;
    Verdict verdict;
    // Compared with the headline's rule alone. Further problems in the same area do not fail the
    // case; tests that care about them look at problems.
    const char* rule;
    const char* fix;  // a part of the headline's fix; null: no fix
};

class DoctorRule : public testing::TestWithParam<RuleCase> {};

// Takes one row through the whole judgement: healthy findings, the row's change, the verdicts for
// its role, then the one verdict of its area. The ids are compared as text so that a failure
// prints readable names.
TEST_P(DoctorRule, GivesTheAreaItsVerdictReasonAndFix) {
    const RuleCase& c = GetParam();
    Findings findings = Healthy();
    c.change(findings);
    const diag::AreaVerdict judged = VerdictFor(Judge(findings, c.role), c.area);
    EXPECT_EQ(diag::VerdictId(judged.verdict), std::string(diag::VerdictId(c.verdict))) << judged.reason;
    EXPECT_STREQ(judged.rule, c.rule) << judged.reason;
    EXPECT_FALSE(judged.reason.empty());
    // A brace left in the text means that a placeholder found no value, as FillText keeps unknown
    // names as written.
    EXPECT_EQ(judged.reason.find('{'), std::string::npos) << judged.reason;
    if (c.fix == nullptr) {
        // Null in the table demands an empty fix, not merely an unchecked one: an area that is ok
        // or not needed must not tell the user to do something.
        EXPECT_EQ(judged.fix, "");
    } else {
        EXPECT_NE(judged.fix.find(c.fix), std::string::npos) << judged.fix;
        EXPECT_EQ(judged.fix.find('{'), std::string::npos) << judged.fix;
    }
}

// An answer that is not the key document holds no key: the doctor names
// what it is, and does not send the user to look for a key on the server.
TEST(DoctorRules, AnAnswerThatIsNoKeyDocumentDoesNotAskForTheKey) {
    // One way each for an answer to be no key document: an error status, a UTF-16 text, or another
    // kind of page.
    const std::function<void(Findings&)> kinds[] = {[](Findings& f) { f.server.errorStatus = 500; },
                                                    [](Findings& f) { f.server.utf16 = true; },
                                                    [](Findings& f) { f.server.notKeyDocument = "an HTML page"; }};
    for (const auto& kind : kinds) {
        Findings findings = Healthy();
        // Zero counts alone give server-without-keys, whose fix asks whether the hardware key is
        // plugged in. Each kind is laid over them and must displace that rule, not stand beside
        // it.
        findings.server.keyCounts = diag::KeyCounts{0, 0, 0};
        kind(findings);
        const diag::AreaVerdict judged = VerdictFor(Judge(findings, Role::Client), "server");
        // Exactly one problem shows that server-without-keys is not listed further down either. It
        // is an ASSERT because the next check reads element 0.
        ASSERT_EQ(judged.problems.size(), 1u) << judged.reason;
        EXPECT_STREQ(judged.problems[0].rule, judged.rule);
    }
}

// The same finding can weigh differently by role: with neither driver file the area is a failure
// for a local key, a warning on a key server and not applicable on a client. Rows that repeat a
// change under another role pin down such cells of the rule table.
const RuleCase kRuleCases[] = {
    // Key drivers.
    {"NoDriverFileWithALocalKey", Role::Local, [](Findings& f) { f.drivers.usbFile = f.drivers.parallelFile = false; },
     "drivers", Verdict::Failure, "drivers-missing", "install the key drivers for 64-bit Windows"},
    {"NoDriverFileOnAKeyServer", Role::Server,
     [](Findings& f) { f.drivers.usbFile = f.drivers.parallelFile = false; }, "drivers", Verdict::Warning,
     "drivers-missing", "install the key drivers"},
    {"NoDriverFileOnAClient", Role::Client, [](Findings& f) { f.drivers.usbFile = f.drivers.parallelFile = false; },
     "drivers", Verdict::NotApplicable, "drivers-not-needed", nullptr},
    {"OneDriverFileIsEnough", Role::Local, [](Findings& f) { f.drivers.parallelFile = false; }, "drivers",
     Verdict::Ok, "drivers-ok", nullptr},
    {"DriverFilesFor32BitWindows", Role::Local,
     [](Findings& f) {
         // The bitness in the fix comes from the findings: with windows64 false the text says
         // 32-bit Windows, where the first row's says 64-bit.
         f.drivers.windows64 = false;
         f.drivers.processorIdentifier = "x86 Family 6 Model 15";
         f.drivers.usbFile = f.drivers.parallelFile = false;
     },
     "drivers", Verdict::Failure, "drivers-missing", "install the key drivers for 32-bit Windows"},
    // The module looked in the wrong place: its file findings are not
    // taken for missing drivers.
    {"Intel64IdentifierOn64BitWindows", Role::Local,
     [](Findings& f) {
         f.drivers.processorIdentifier = "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel";
         f.drivers.kindMisread = true;
         // The files are absent here too, yet a warning is expected. As the worst problem becomes
         // the headline, this shows that drivers-missing, a failure for this role, is not raised
         // at all while the kind is misread.
         f.drivers.usbFile = f.drivers.parallelFile = false;
     },
     "drivers", Verdict::Warning, "drivers-kind-misread", "set PROCESSOR_IDENTIFIER=EM64T %PROCESSOR_IDENTIFIER%"},
    {"Amd64IdentifierOn32BitWindows", Role::Local,
     [](Findings& f) {
         // Healthy()'s AMD64 identifier stays, and now contradicts a 32-bit Windows. Both driver
         // files are still marked as found, so the misreading is a problem by itself.
         f.drivers.windows64 = false;
         f.drivers.kindMisread = true;
     },
     "drivers", Verdict::Warning, "drivers-kind-misread", "set PROCESSOR_IDENTIFIER=x86 %PROCESSOR_IDENTIFIER%"},
    {"NoSystemDriverKey", Role::Local, [](Findings& f) { f.drivers.systemDriverKey = false; }, "drivers",
     Verdict::Failure, "system-driver-key-missing", "install the key drivers again"},
    {"DeviceDoesNotOpen", Role::Local, [](Findings& f) { f.drivers.deviceOpened = false; }, "drivers",
     Verdict::Warning, "device-not-opened", "restart Windows"},
    {"DeviceWithoutParallelDriverIsNoProblem", Role::Local,
     [](Findings& f) { f.drivers.deviceOpened = f.drivers.parallelFile = false; }, "drivers", Verdict::Ok,
     "drivers-ok", nullptr},
    {"UsbKeyNotRegistered", Role::Local, [](Findings& f) { f.drivers.usbKeyRegistered = false; }, "drivers",
     Verdict::Warning, "usb-key-not-registered", "plug the USB key in"},
    {"DriverExportsMissing", Role::Local,
     [](Findings& f) {
         // The healthy driver findings are still in place, but with ran false they must not be
         // judged: the verdict is drivers-not-run, not drivers-ok.
         f.drivers.ran = false;
         f.drivers.exportMissing = true;
         f.drivers.skipped = "Tessary.dll has no export GetDriverStatus";
     },
     "drivers", Verdict::Warning, "drivers-not-run", "install a complete Tessary.dll"},

    // Key-server services.
    {"KeysServerStopped", Role::Server, [](Findings& f) { f.keysServer.state = 1; }, "services",
     Verdict::Failure, "keys-server-stopped", "sc start " TESSARY_KEYS_SERVICE},
    {"KeysServerStoppedOnAClient", Role::Client, [](Findings& f) { f.keysServer.state = 1; }, "services",
     Verdict::NotApplicable, "services-not-needed", nullptr},
    {"KeysServerPaused", Role::Server, [](Findings& f) { f.keysServer.state = 7; }, "services", Verdict::Failure,
     "keys-server-paused", "sc continue " TESSARY_KEYS_SERVICE},
    {"KeysServerStarting", Role::Server,
     [](Findings& f) {
         // The meaning is a text of its own and is not derived from the state, so without the
         // second line "running" would stand beside state 2.
         f.keysServer.state = 2;
         f.keysServer.meaning = "starting";
     },
     "services", Verdict::Warning, "keys-server-pending", "run tessary-diag doctor again"},
    {"KeysServerInAnUndefinedState", Role::Server, [](Findings& f) { f.keysServer.state = 9; }, "services",
     Verdict::Warning, "keys-server-state-undefined", "sc stop " TESSARY_KEYS_SERVICE ", then sc start"},
    {"KeysServerNotInstalled", Role::Server, [](Findings& f) { f.keysServer.outcome = "cannot-open"; },
     "services", Verdict::Failure, "keys-server-missing", "install the keys server"},
    {"ServiceManagerUnavailable", Role::Server,
     [](Findings& f) { f.keysServer.outcome = f.protectionServer.outcome = "manager-unavailable"; }, "services",
     Verdict::Warning, "service-manager-unavailable", "administrator"},
    {"KeysServerStateUnreadable", Role::Server, [](Findings& f) { f.keysServer.outcome = "status-unreadable"; },
     "services", Verdict::Warning, "keys-server-unreadable", "administrator"},
    {"ProtectionServerStopped", Role::Client,
     [](Findings& f) {
         // Healthy() has this service as not installed, so the outcome has to change along with
         // the state. A client needs no key-server services, yet a stopped protection server is
         // still a warning for it, unlike a stopped keys server.
         f.protectionServer.outcome = "state";
         f.protectionServer.state = 1;
     },
     "services", Verdict::Warning, "protection-server-stopped", "sc start " TESSARY_PROTECTION_SERVICE},

    // KHX_HOST.
    {"KhxHostUnsetOnAClient", Role::Client,
     [](Findings& f) {
         f.environment.set = false;
         f.environment.value = std::string();
         // With the server findings cleared there is no host to offer, so the fix shows the word
         // SERVER where the next case shows an address.
         f.server = {};  // nothing to ask
     },
     "environment", Verdict::Failure, "khx-host-unset", "setx KHX_HOST SERVER /M"},
    // Without KHX_HOST the server asked came from --server: the fix names it.
    {"KhxHostUnsetServerGiven", Role::Client,
     [](Findings& f) {
         f.environment.set = false;
         f.server.host = "10.1.2.3";
     },
     "environment", Verdict::Failure, "khx-host-unset", "setx KHX_HOST 10.1.2.3 /M"},
    {"KhxHostEmpty", Role::Client, [](Findings& f) { f.environment.value = std::string(); }, "environment",
     Verdict::Failure, "khx-host-empty", "setx KHX_HOST"},
    {"KhxHostEmptyWithALocalKey", Role::Local, [](Findings& f) { f.environment.value = std::string(); }, "environment",
     Verdict::Warning, "khx-host-empty", "setx KHX_HOST"},
    {"KhxHostUnsetOnAKeyServer", Role::Server, [](Findings& f) { f.environment.set = false; }, "environment",
     Verdict::NotApplicable, "khx-host-not-needed", nullptr},
    // The server area names that cause first, whatever else the port in the host made fail.
    {"ServerHostWithAPort", Role::Client,
     [](Findings& f) {
         // Result 8 with a failed lookup is what gives server-name-unresolved further down. The
         // port in the host must outrank it, and the fix keeps just the part before the colon:
         // keysrv01.
         f.environment.value = f.server.host = "keysrv01:6002";
         f.server.result = 8;
         f.server.lookup = diag::HostLookup{};  // it does not resolve
     },
     "server", Verdict::Failure, "server-host-not-a-host", "setx KHX_HOST keysrv01 /M"},
    // The module asks for KHX_HOST as typed: a port, an address, a path or blanks are no host.
    {"KhxHostWithAPort", Role::Client, [](Findings& f) { f.environment.value = "keysrv01:6002"; }, "environment",
     Verdict::Warning, "khx-host-not-a-host", "setx KHX_HOST keysrv01 /M"},
    {"KhxHostAnAddress", Role::Client, [](Findings& f) { f.environment.value = "http://keysrv01:6002/keyinfo.xml"; },
     "environment", Verdict::Warning, "khx-host-not-a-host", "setx KHX_HOST keysrv01 /M"},
    {"KhxHostWithAPath", Role::Server, [](Findings& f) { f.environment.value = "keysrv01/keys"; }, "environment",
     Verdict::Warning, "khx-host-not-a-host", "setx KHX_HOST keysrv01 /M"},
    {"KhxHostWithBlanks", Role::Local, [](Findings& f) { f.environment.value = " keysrv01 "; }, "environment",
     Verdict::Warning, "khx-host-not-a-host", "setx KHX_HOST keysrv01 /M"},

    // The network key server.
    {"NoServerToAskFromAClient", Role::Client,
     [](Findings& f) {
         // This case and the next differ only in the skipped text. A client with no server to ask
         // is a failure; the same client on an offline run is not judged on it.
         f.server = {};
         f.server.skipped = "no key server to ask";
     },
     "server", Verdict::Failure, "server-not-named", "give --server HOST"},
    {"OfflineClient", Role::Client,
     [](Findings& f) {
         f.server = {};
         // The rule is picked by this constant, so the reason for skipping is a finding in its own
         // right and not just a text to display.
         f.server.skipped = diag::kOfflineRun;
     },
     "server", Verdict::NotApplicable, "server-offline", nullptr},
    {"NoServerToAskWithALocalKey", Role::Local, [](Findings& f) { f.server = {}; }, "server",
     Verdict::NotApplicable, "server-not-named", nullptr},
    {"ServerDoesNotAnswer", Role::Client, [](Findings& f) { f.server.result = 8; }, "server", Verdict::Failure,
     "server-no-answer",
     "nothing answers on port 6002 of keys.example: is the server running, is the port open in its firewall"},
    // The host's own lookup tells a name that does not resolve from a
    // server that does not answer.
    {"ServerNameDoesNotResolve", Role::Client,
     [](Findings& f) {
         f.server.result = 8;
         // A lookup that failed differs from no lookup at all: with result 8 alone the rule is
         // server-no-answer, as in ServerDoesNotAnswer.
         f.server.lookup = diag::HostLookup{};  // it does not resolve
     },
     "server", Verdict::Failure, "server-name-unresolved", "check the name in KHX_HOST or --server"},
    {"ServerNameResolvesButNothingAnswers", Role::Client,
     [](Findings& f) {
         f.server.result = 8;
         // A name that resolves takes the unresolved rule out and leads back to server-no-answer,
         // the same rule as without any lookup.
         f.server.lookup = diag::HostLookup{true, {"10.1.2.3"}, 0, ""};
     },
     "server", Verdict::Failure, "server-no-answer", "is the server running"},
    // The host's own look at a server that gave no answer in time (or
    // result 8) tells each silence by its own rule.
    {"ServerRefuses", Role::Client, [](Findings& f) { Unanswered(f, 8, diag::ProbeOutcome::Refused); }, "server",
     Verdict::Failure, "server-refused", "nothing listens on port 6002 of keys.example"},
    {"ServerDropsThePackets", Role::Client, [](Findings& f) { Unanswered(f, -1, diag::ProbeOutcome::NoConnection); },
     "server", Verdict::Failure, "server-dropped", "a firewall may drop the packets; check port 6002 on keys.example"},
    {"ServerAcceptsButIsSilent", Role::Client, [](Findings& f) { Unanswered(f, -1, diag::ProbeOutcome::Silent); },
     "server", Verdict::Failure, "server-silent",
     "the key server accepts connections but does not answer: restart its service"},
    {"ServerTrickles", Role::Client, [](Findings& f) { Unanswered(f, -1, diag::ProbeOutcome::Slow); }, "server",
     Verdict::Failure, "server-too-slow", "give a longer --timeout"},
    // What the stored answer is beside its document.
    {"TwoAnswersOnOneConnection", Role::Client, [](Findings& f) { f.server.secondAnswerAt = 180; }, "server",
     Verdict::Failure, "server-two-answers", "it answers one request twice"},
    {"RedirectedToAnotherServer", Role::Client,
     [](Findings& f) { f.server.redirectedTo = "http://elsewhere.example:6002/keyinfo.xml"; }, "server",
     Verdict::Warning, "server-redirected", "point KHX_HOST or --server at the server that holds the keys"},
    {"DocumentRefusedForWhatItHolds", Role::Client,
     [](Findings& f) { f.keys.notReadInFull = "the document nests elements more than 64 deep"; }, "keys",
     Verdict::Warning, "document-not-read-in-full", "what is listed is what the module's readers took"},
    {"DocumentRefusedWithoutKeys", Role::Client,
     [](Findings& f) {
         // Without keys the rule and the verdict stay the same, but the fix changes: there is no
         // list to speak of, so it points to the server's document instead.
         f.keys.keys.clear();
         f.keys.notReadInFull = "the document nests elements more than 64 deep";
     },
     "keys", Verdict::Warning, "document-not-read-in-full", "look at the key server's keyinfo.xml"},
    // An answer the look stopped reading: a head or a body without end.
    {"ServerHeadNeverEnds", Role::Client, [](Findings& f) { Unanswered(f, -1, diag::ProbeOutcome::HeadTooLong); },
     "server", Verdict::Failure, "server-answer-endless", "is another program answering on port 6002"},
    {"ServerBodyNeverEnds", Role::Client, [](Findings& f) { Unanswered(f, -1, diag::ProbeOutcome::TooLong); },
     "server", Verdict::Failure, "server-answer-endless", "is another program answering on port 6002"},
    {"ResolverSilent", Role::Client, [](Findings& f) { Unanswered(f, -1, diag::ProbeOutcome::ResolverSilent); },
     "server", Verdict::Failure, "server-resolver-silent", "check this machine's name servers"},
    {"NameUnresolvedAfterTheDeadline", Role::Client,
     [](Findings& f) {
         // The probe's outcome and the lookup are separate findings, and Unanswered sets just the
         // first, so the lookup is added here to agree with it.
         Unanswered(f, -1, diag::ProbeOutcome::Unresolved);
         f.server.lookup = diag::HostLookup{};  // it does not resolve
     },
     "server", Verdict::Failure, "server-name-unresolved", "check the name in KHX_HOST or --server"},
    // The look found the server answering: only the wait is known.
    {"UnfinishedThoughTheServerAnswers", Role::Client,
     [](Findings& f) { Unanswered(f, -1, diag::ProbeOutcome::Answered); }, "server", Verdict::Failure,
     "server-unfinished", "ask again with a longer --timeout"},
    {"ServerSilentWithALocalKey", Role::Local, [](Findings& f) { Unanswered(f, -1, diag::ProbeOutcome::Silent); },
     "server", Verdict::Warning, "server-silent", "restart its service"},
    // The readers are not run after an unfinished inquiry, which may hold
    // the document.
    {"KeysAfterAnUnfinishedInquiry", Role::Client,
     [](Findings& f) {
         Unanswered(f, -1, diag::ProbeOutcome::Silent);
         // The silence is charged to the server area, which fails by server-silent. The keys area
         // is merely not applicable, so one cause is not reported as two failures.
         f.keys = {};
     },
     "keys", Verdict::NotApplicable, "no-keys-read", nullptr},
    {"ServerDoesNotAnswerOnItsOtherPort", Role::Client,
     [](Findings& f) {
         f.server.result = 8;
         // Shows that the port in the text is the one asked, 7002, and not a fixed 6002.
         f.server.port = 7002;
     },
     "server", Verdict::Failure, "server-no-answer", "nothing answers on port 7002 of keys.example"},
    {"ServerDoesNotAnswerWithALocalKey", Role::Local, [](Findings& f) { f.server.result = 8; }, "server",
     Verdict::Warning, "server-no-answer", "is the server running"},
    // The module asks a host of any length: a long name is judged as a short one.
    {"LongServerNameRefuses", Role::Client,
     [](Findings& f) {
         Unanswered(f, 8, diag::ProbeOutcome::Refused);
         f.server.host = "keys.a-department-of-a-large-company.example";
     },
     "server", Verdict::Failure, "server-refused",
     "nothing listens on port 6002 of keys.a-department-of-a-large-company.example"},
    {"ServerWithoutDocument", Role::Client, [](Findings& f) { f.server.result = 9; }, "server",
     Verdict::Failure, "server-no-document", "Another program may hold port 6002"},
    {"DocumentNotStored", Role::Server, [](Findings& f) { f.server.result = 10; }, "server", Verdict::Failure,
     "document-not-stored", "the working folder is not writable"},
    {"NoNetwork", Role::Client, [](Findings& f) { f.server.result = 1; }, "server", Verdict::Failure,
     "no-network", "connect this machine to the network"},
    {"DocumentWithoutKeys", Role::Client,
     [](Findings& f) { f.server.keyCounts = diag::KeyCounts{0, 0, 0}; }, "server",
     Verdict::Failure, "server-without-keys", "is the hardware key plugged in"},
    {"AnswerCut", Role::Client, [](Findings& f) { f.server.cutAfter = 1059; }, "server", Verdict::Failure,
     "server-answer-cut", "ends before its root element closes"},
    {"AnswerShorterThanDeclared", Role::Client,
     [](Findings& f) {
         // 1059 bytes came of 2119 declared, so the fix can say that fewer came than the server
         // announced. The rule is the same as for an answer with no declared length.
         f.server.cutAfter = 1059;
         f.server.declaredLength = 2119;
     },
     "server", Verdict::Failure, "server-answer-cut", "the server declares 2119 bytes, fewer came"},
    // All it declared came: the document itself is cut.
    {"AnswerCutAsDeclared", Role::Client,
     [](Findings& f) {
         // Declared and received are both 1059, so the transfer was complete and the fix speaks of
         // the unclosed root element, as it does when no length was declared.
         f.server.cutAfter = 1059;
         f.server.declaredLength = 1059;
     },
     "server", Verdict::Failure, "server-answer-cut", "ends before its root element closes"},
    // What the answer is, where it holds no key: named, and no word of a key
    // that may not be plugged in.
    {"ErrorPage", Role::Client,
     [](Findings& f) {
         // Zero counts by themselves would give server-without-keys, as in DocumentWithoutKeys;
         // the status must move the headline to the error page. The two cases after this one do
         // the same with their own findings.
         f.server.keyCounts = diag::KeyCounts{0, 0, 0};
         f.server.errorStatus = 404;
     },
     "server", Verdict::Failure, "server-error-page", "it does not deliver keyinfo.xml"},
    {"Utf16Document", Role::Server,
     [](Findings& f) {
         f.server.keyCounts = diag::KeyCounts{0, 0, 0};
         f.server.utf16 = true;
     },
     "server", Verdict::Failure, "server-document-utf16", "write keyinfo.xml in UTF-8"},
    {"NotAKeyDocument", Role::Client,
     [](Findings& f) {
         f.server.keyCounts = diag::KeyCounts{0, 0, 0};
         f.server.notKeyDocument = "an HTML page";
     },
     "server", Verdict::Failure, "server-not-key-document", "Another program may answer on port 6002"},
    {"DocumentWithoutVersion", Role::Client, [](Findings& f) { f.server.serverVersion.reset(); }, "server",
     Verdict::Warning, "server-without-version", "ServerVersion"},
    {"ResultTheModuleDoesNotDefine", Role::Client, [](Findings& f) { f.server.result = 5; }, "server",
     Verdict::Warning, "server-result-undefined", "install a complete Tessary.dll"},

    {"DocumentNotStoredForACause", Role::Client,
     [](Findings& f) {
         // Result 10 alone gives the general advice about a folder that is not writable. A known
         // cause brings its own fix, which takes the place of that advice under the same rule.
         f.server.result = 10;
         f.server.why = "keyinfo.xml in the working folder is a folder, not a file";
         f.server.notStoredFix = "remove or rename the folder keyinfo.xml, or run tessary-diag from another folder";
     },
     "server", Verdict::Failure, "document-not-stored", "remove or rename the folder keyinfo.xml"},

    // The stored keys.
    // Another program wrote the document between this run's inquiry and
    // the host's reading: the keys cannot be taken for the server's.
    {"DocumentChangedDuringTheRun", Role::Client,
     [](Findings& f) { f.keys.documentChanged = "the server inquiry reported version \"8.5.1\" and 1 key (A)"; },
     "keys", Verdict::Failure, "document-changed", "run tessary-diag again, alone in a folder of its own"},
    {"EveryLicenceInUse", Role::Client,
     [](Findings& f) { f.keys.keys = {Key("3F2A0B11", "VTX", 5, 5), Key("7D0915A3", "ZDL", 1, 1)}; }, "keys",
     Verdict::Failure, "all-licences-in-use", "free a licence"},
    {"MoreInUseThanTheHardLimit", Role::Server, [](Findings& f) { f.keys.keys = {Key("3F2A0B11", "VTX", 7, 5)}; },
     "keys", Verdict::Failure, "all-licences-in-use", "free a licence"},
    {"EveryLicenceInUseWithALocalKey", Role::Local,
     [](Findings& f) { f.keys.keys = {Key("3F2A0B11", "VTX", 5, 5)}; }, "keys", Verdict::Warning,
     "all-licences-in-use", "free a licence"},
    {"OneKeyFull", Role::Client, [](Findings& f) { f.keys.keys[2] = Key("7D0915A3", "ZDL", 2, 2); }, "keys",
     Verdict::Warning, "licences-in-use", "free a licence"},
    // A key the readers left out still counts: here it has a licence free.
    {"DroppedKeyWithAFreeLicence", Role::Client,
     [](Findings& f) {
         // If the dropped key were left out, the one remaining key would be full at 5 of 5 and a
         // client would get the failure all-licences-in-use. Its 1 of 5 keeps the verdict at a
         // warning.
         f.keys.keys = {Key("3F2A0B11", "VTX", 5, 5), Key("3F2A0B12", "VTX", 1, 5)};
         f.keys.keys[1].dropped = "the readers take ten keys at most";
     },
     "keys", Verdict::Warning, "licences-in-use", "free a licence"},
    // Keys whose numbers are not known may have licences free: with every
    // counted key full, the full ones and the uncounted ones are named.
    {"FullKeysBesideUncountedOnes", Role::Client,
     [](Findings& f) {
         // Both counted keys are full (5 of 5 and 2 of 2), and four more have no number in use.
         // All-licences-in-use would claim more than is known, so a warning is expected.
         f.keys.keys = {Key("3F2A0B11", "VTX", 5, 5), Key("3F2A0B12", "VTX", 2, 2)};
         for (const char* serial : {"7D0915A3", "7D0915A4", "51C4D7E2", "51C4D7E3"})
             f.keys.keys.push_back({serial, "ZDL", "", std::nullopt, 5, "", {}});
     },
     "keys", Verdict::Warning, "licences-in-use", "free a licence"},
    {"ASerialListedTwice", Role::Client, [](Findings& f) { f.keys.listedTwice = {"3F2A0B11 (VTX)"}; }, "keys",
     Verdict::Warning, "keys-listed-twice", "each is counted on its own"},
    {"LicenceCountsNotNumbers", Role::Client,
     [](Findings& f) { f.keys.keys = {Key("3F2A0B11", "VTX", 3, 25), {"3F2A0B12", "VTX", "", std::nullopt, 5, "", {}}}; },
     "keys", Verdict::Warning, "licences-uncounted", "HardLimit and LicenseInUse"},
    {"NoKeysRead", Role::Client, [](Findings& f) { f.keys = {}; }, "keys", Verdict::NotApplicable,
     "no-keys-read", nullptr},
};

// What the reasons and fixes say, and must not say, for what was found.
struct TextCase {
    const char* name;
    Role role;
    std::function<void(Findings&)> change;
    const char* area;
    // Must be part of the headline's reason, its fix or one of the details; the test joins them
    // with line breaks, so a phrase cannot match across two of them.
    const char* says;     // in the headline's reason or fix, or a detail
    const char* notSays;  // in none of them; null: no such text
};

class DoctorText : public testing::TestWithParam<TextCase> {};

// Complements DoctorRule: it checks wording rather than rule and verdict, so a row may look at
// text that the other table leaves unchecked, such as details.
TEST_P(DoctorText, SaysWhatWasFound) {
    const TextCase& c = GetParam();
    Findings findings = Healthy();
    c.change(findings);
    const diag::AreaVerdict judged = VerdictFor(Judge(findings, c.role), c.area);
    std::string text = judged.reason + "\n" + judged.fix;
    for (const std::string& detail : judged.details) text += "\n" + detail;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    // The forbidden phrase is searched in the same joined text, so it may not turn up in the
    // details either.
    if (c.notSays != nullptr) EXPECT_EQ(text.find(c.notSays), std::string::npos) << text;
}

const TextCase kTextCases[] = {
    {"EmptyKhxHostIsNotUnset", Role::Client,
     [](Findings& f) {
         // The change is to KHX_HOST but the text is read from the server area, so this covers the
         // fact that passes from TellEnvironment to the server's rules.
         f.environment.value = std::string();
         f.server = {};
     },
     "server", "KHX_HOST is empty", "is not set"},
    {"UnsetKhxHost", Role::Client,
     [](Findings& f) {
         // set is false and the value is empty. The case before has the same empty value with set
         // true, so the flag alone decides between the two sentences.
         f.environment = {true, false, "", false, ""};
         f.server = {};
     },
     "server", "KHX_HOST is not set", nullptr},
    // A name just found not to resolve is no name to put in KHX_HOST.
    {"NoSetxOfAnUnresolvedName", Role::Client,
     [](Findings& f) {
         f.environment = {true, false, "", false, ""};
         f.server.host = "keys.nowhere.example";
         f.server.result = 8;
         // The failed lookup makes serverHostUsable false, so the fix in the environment area says
         // SERVER and the bad name appears nowhere in its text.
         f.server.lookup = diag::HostLookup{};  // it does not resolve
     },
     "environment", "setx KHX_HOST SERVER", "keys.nowhere.example"},
    {"SetxOfTheServerThatAnswers", Role::Client,
     [](Findings& f) {
         // The same unset variable as above, but the healthy server's host has no failed lookup,
         // so the fix may name keys.example.
         f.environment = {true, false, "", false, ""};
     },
     "environment", "setx KHX_HOST keys.example", nullptr},
    {"OneKeyOnTheServer", Role::Client,
     [](Findings& f) { f.server.keyCounts = diag::KeyCounts{1, 0, 0}; }, "server",
     "1 key (VTX 1", "1 keys"},
    {"OfflineKeys", Role::Client,
     [](Findings& f) {
         f.keys = {};
         f.keys.skipped = diag::kOfflineRun;
     },
     "keys", "offline run", nullptr},
    // The host gave the call up once it grew the process past its bound:
    // the detail names the bound in MiB.
    {"CallGivenUpForItsMemory", Role::Client,
     [](Findings& f) {
         f.server.finished = false;
         // 96 shifted left by 20 is 100663296 bytes, shown as 96 MiB. The inquiry is unfinished
         // here too, so the text about the deadline must give way to the one about memory.
         f.server.outgrownBytes = std::size_t{96} << 20;
     },
     "server", "once the module's call held more than 96 MiB", "stopped waiting after"},
};

// The licence sums in 64 bits unsigned: ten keys of 999999999999999999
// add up; past 64 bits the sum is said to be too large, never negative.
TEST(DoctorText, LicenceSumsAddUpOrSayTheyAreTooLarge) {
    // Ten times 999999999999999998 is 9999999999999999980, above the signed 64-bit maximum of
    // 9223372036854775807 but within the unsigned one. In the second row the limits
    // 18446744073709551615 and 2 would wrap round to 1. The third is a plain sum: 3 + 0 of 25 + 5.
    const struct {
        std::vector<diag::KeyUsage> keys;
        const char* says;
    } kSums[] = {
        {std::vector<diag::KeyUsage>(10, Key("3F2A0B11", "VTX", 999999999999999998ULL, 999999999999999999ULL)),
         "9999999999999999980 of 9999999999999999990 licences in use on 10 keys"},
        {{Key("3F2A0B11", "VTX", 1, 18446744073709551615ULL), Key("3F2A0B12", "VTX", 1, 1ULL << 1)},
         "licence counts too large to add up on 2 keys"},
        {{Key("3F2A0B11", "VTX", 3, 25), Key("3F2A0B12", "VTX", 0, 5)}, "3 of 30 licences in use on 2 keys"},
    };
    for (const auto& sum : kSums) {
        Findings findings = Healthy();
        findings.keys.keys = sum.keys;
        const diag::AreaVerdict judged = VerdictFor(Judge(findings, Role::Client), "keys");
        EXPECT_EQ(judged.reason, sum.says);
        // The rule does not depend on the sum: each key here has a licence free by its own
        // numbers, so the area keeps licences-free even where the total cannot be given.
        EXPECT_STREQ(judged.rule, "licences-free");
    }
}

// With every counted key full and others uncounted, both are named.
TEST(DoctorText, FullAndUncountedKeysAreEachNamed) {
    Findings findings = Healthy();
    // The second key has a limit of 5 but no number in use, so it can be called neither full nor
    // free.
    findings.keys.keys = {Key("3F2A0B11", "VTX", 5, 5), {"7D0915A3", "ZDL", "", std::nullopt, 5, "", {}}};
    const diag::AreaVerdict judged = VerdictFor(Judge(findings, Role::Client), "keys");
    // The full key comes first and so gives the headline; the uncounted one must still be listed
    // with a reason of its own.
    ASSERT_EQ(judged.problems.size(), 2u);
    EXPECT_EQ(judged.problems[0].reason, "all licences of 3F2A0B11 (VTX, 5 of 5) are in use");
    EXPECT_EQ(judged.problems[1].reason, "the licence counts of 7D0915A3 (ZDL) are not numbers");
}

// The row's name labels the test, so a failing row can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, DoctorText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// --ignore: a problem accepted by its rule id is shown, marked, and counts
// no longer towards a failed run; the others still do.
TEST(DoctorIgnore, AcceptsTheNamedRulesOnly) {
    Findings findings = Healthy();
    findings.server.result = 8;  // server-no-answer, a failure for a client
    // The second key has one licence free, 1 of 2, which keeps the keys area at a warning. As a
    // failure it would make the AnyFailed check after --ignore fail.
    findings.keys.keys = {Key("3F2A0B11", "VTX", 5, 5), Key("7D0915A3", "ZDL", 1, 2)};  // licences-in-use, a warning
    // Shows that the run fails before anything is accepted; without this the later EXPECT_FALSE
    // could hold for the wrong reason.
    ASSERT_TRUE(diag::AnyFailed(Judge(findings, Role::Client)));

    const std::vector<diag::AreaVerdict> accepted = Judge(findings, Role::Client, {"server-no-answer"});
    const diag::AreaVerdict server = VerdictFor(accepted, "server");
    // Accepting does not soften the verdict: it remains a failure and carries the ignored flag,
    // which AnyFailed takes into account.
    EXPECT_EQ(server.verdict, Verdict::Failure);
    EXPECT_TRUE(server.ignored);
    EXPECT_STREQ(server.rule, "server-no-answer");
    EXPECT_EQ(diag::AcceptedMark(server), "accepted (--ignore server-no-answer): ");
    EXPECT_FALSE(VerdictFor(accepted, "keys").ignored);
    // What is left unaccepted is the warning of the keys area, and a warning does not fail the
    // run.
    EXPECT_FALSE(diag::AnyFailed(accepted));

    // With two problems in one area, the one not accepted is the headline.
    findings.drivers.deviceOpened = false;
    // For a local key this is a failure and the closed device a warning. By severity the failure
    // would be the headline, but it is the one accepted below.
    findings.drivers.systemDriverKey = false;
    const diag::AreaVerdict drivers =
        VerdictFor(Judge(findings, Role::Local, {"system-driver-key-missing"}), "drivers");
    EXPECT_STREQ(drivers.rule, "device-not-opened");
    EXPECT_EQ(drivers.verdict, Verdict::Warning);
    EXPECT_FALSE(drivers.ignored);
    ASSERT_EQ(drivers.problems.size(), 2u);
    // The accepted failure is still listed, after the open warning, so acceptance counts before
    // severity in the order.
    EXPECT_TRUE(drivers.problems[1].ignored);
}

INSTANTIATE_TEST_SUITE_P(Cases, DoctorRule, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

namespace {

// One verdict per area, in the order the report shows them.
const std::vector<std::string> kEveryArea = {"drivers", "services", "environment", "server", "keys"};

// Reduces the verdicts to their ids, so that one comparison with kEveryArea checks that no area is
// absent, repeated or out of order.
std::vector<std::string> AreasOf(const std::vector<diag::AreaVerdict>& verdicts) {
    std::vector<std::string> areas;
    for (const diag::AreaVerdict& judged : verdicts) areas.push_back(diag::AreaId(judged.area));
    return areas;
}

}  // namespace

TEST(DoctorVerdicts, EveryAreaOfAHealthyInstallationIsOkForItsRole) {
    const Findings findings = Healthy();
    for (const Role role : {Role::Server, Role::Client, Role::Local}) {
        const std::vector<diag::AreaVerdict> verdicts = Judge(findings, role);
        EXPECT_EQ(AreasOf(verdicts), kEveryArea) << diag::RoleId(role);
        for (const diag::AreaVerdict& judged : verdicts) {
            // A client needs no drivers, and only a key server needs the services. So a server
            // expects five times ok, a local key ok for all but services, and a client
            // not-applicable for both drivers and services.
            const bool needed = !(role == Role::Client && diag::AreaId(judged.area) == Area("drivers")) &&
                                !(role != Role::Server && diag::AreaId(judged.area) == Area("services"));
            EXPECT_EQ(diag::VerdictId(judged.verdict), std::string(needed ? "ok" : "not-applicable"))
                << diag::RoleId(role) << " " << diag::AreaId(judged.area) << ": " << judged.reason;
            // Holds for areas that are not needed as well: not-applicable must not hide a problem
            // in the list.
            EXPECT_TRUE(judged.problems.empty());
        }
    }
}

TEST(DoctorVerdicts, EveryAreaHasAVerdictWhateverTheFindings) {
    // Nothing ran at all: each area still ends in one of its own rules.
    for (const Role role : {Role::Server, Role::Client, Role::Local}) {
        // No single rule is expected by name, just that some rule with an id and a reason applies
        // in every area and for every role. An area whose rules left a gap would show up here.
        const std::vector<diag::AreaVerdict> verdicts = Judge(Findings{}, role);
        EXPECT_EQ(AreasOf(verdicts), kEveryArea) << diag::RoleId(role);
        for (const diag::AreaVerdict& judged : verdicts) {
            // The pointer is tested before it is read, so a verdict without a rule fails the check
            // instead of crashing the test.
            EXPECT_TRUE(judged.rule != nullptr && *judged.rule != '\0')
                << diag::RoleId(role) << " " << diag::AreaId(judged.area);
            EXPECT_FALSE(judged.reason.empty());
        }
    }
}

TEST(DoctorVerdicts, ListsEveryProblemWithTheWorstFirst) {
    Findings findings = Healthy();
    findings.drivers.deviceOpened = false;  // a warning, listed before the failures in the table
    // Without the parallel driver file the closed device is no problem, as in
    // DeviceWithoutParallelDriverIsNoProblem. Three changes therefore give two problems, both of
    // them failures.
    findings.drivers.usbFile = findings.drivers.parallelFile = false;
    findings.drivers.systemDriverKey = false;
    const diag::AreaVerdict judged = VerdictFor(Judge(findings, Role::Local), "drivers");
    EXPECT_EQ(judged.verdict, Verdict::Failure);
    ASSERT_EQ(judged.problems.size(), 2u);  // the device rule needs the parallel driver file
    EXPECT_STREQ(judged.problems[0].rule, "drivers-missing");
    EXPECT_STREQ(judged.problems[1].rule, "system-driver-key-missing");
    // The headline is the first problem's text and not a summary of them all; the second problem
    // keeps a fix of its own.
    EXPECT_EQ(judged.reason, judged.problems[0].reason);
    EXPECT_FALSE(judged.problems[1].fix.empty());
}

TEST(DoctorVerdicts, ReasonsAreTakenFromTheFindings) {
    Findings findings = Healthy();
    // One key is full at 25 of 25 and the other has 9 free, so the reason names the full key
    // alone.
    findings.keys.keys = {Key("3F2A0B11", "VTX", 25, 25), Key("51C4D7E2", "ZQW", 1, 10)};
    const std::vector<diag::AreaVerdict> verdicts = Judge(findings, Role::Client);
    EXPECT_EQ(VerdictFor(verdicts, "keys").reason, "all licences of 3F2A0B11 (VTX, 25 of 25) are in use");
    // The list now holds two keys, yet the text still says four: the server's reason is built from
    // keyCounts, which this test leaves as Healthy() set them.
    EXPECT_EQ(VerdictFor(verdicts, "server").reason,
              "keys.example answers on port 6002: version \"8.5.1\", 4 keys (VTX 2, ZDL 1, ZQW 1)");
    EXPECT_EQ(VerdictFor(verdicts, "environment").reason, "set to \"keys.example\"");
    // The first key drops to 2 of 25, so no key is full and the reason becomes the sum: 2 + 1 in
    // use of 25 + 10.
    findings.keys.keys[0] = Key("3F2A0B11", "VTX", 2, 25);
    EXPECT_EQ(VerdictFor(Judge(findings, Role::Client), "keys").reason,
              "3 of 35 licences in use on 2 keys");
}

TEST(DoctorVerdicts, EveryRuleFillsItsPlaceholdersAndProblemsSayWhatToDo) {
    // A placeholder name that no value fills stays in the text as written.
    for (const diag::DoctorRule& rule : diag::DoctorRules()) {
        for (const char* text : {rule.reason, rule.fix}) {
            // A rule may have no fix, as for verdicts that ask nothing of the user; the check
            // further down makes sure that warnings and failures have one.
            if (text == nullptr) continue;
            // Fills every rule's texts from the healthy findings, including rules that do not
            // apply to them. So a placeholder needs a value even when its own problem is not
            // present.
            const std::string filled = diag::FillText(text, Areas(Healthy()).all(), Role::Client);
            EXPECT_EQ(filled.find('{'), std::string::npos) << rule.id << ": " << filled;
        }
        for (const auto& cell : rule.byRole) {
            // A cell can be empty, so it is tested before it is read. One warning or failure for
            // any role is enough to require a fix.
            const bool problem = cell && (*cell == Verdict::Warning || *cell == Verdict::Failure);
            if (problem) {
                EXPECT_NE(rule.fix, nullptr) << rule.id << ": a warning or failure says what to do";
            }
        }
    }
}

// The keys of a document past those the host lists are counted in the
// details, one key or more.
TEST(DoctorVerdicts, KeysPastTheListedOnesAreCounted) {
    // The two rows cover singular and plural: 1 gives "1 more key", 500 gives "500 more keys".
    for (const auto& [unlisted, says] : {std::pair<int, std::string>{1, "1 more key of the document, "},
                                         std::pair<int, std::string>{500, "500 more keys of the document, "}}) {
        Findings findings = Healthy();
        findings.keys.unlistedKeys = unlisted;
        const diag::AreaVerdict judged = VerdictFor(Judge(findings, Role::Client), "keys");
        // The position 0 given to rfind makes this a prefix test: the count must open the detail
        // line, not turn up somewhere inside it.
        const bool counted = std::any_of(judged.details.begin(), judged.details.end(),
                                         [&says](const std::string& line) { return line.rfind(says, 0) == 0; });
        EXPECT_TRUE(counted) << says;
    }
}

// A placeholder's name is filled by its value; a name no value fills stays
// as written, braces and all, so that the check above finds it by its '{'.
struct FillCase {
    const char* name;
    const char* text;
    const char* filled;
};

class PlaceholderFill : public testing::TestWithParam<FillCase> {};

TEST_P(PlaceholderFill, FillsKnownNamesAndKeepsTheRestAsWritten) {
    // Knows one name. Returning false tells FillText that there is no value, and the name then
    // stays in the text with its braces.
    const diag::PlaceholderLookup lookup = [](const std::string& name, std::string& value) {
        if (name != "server") return false;
        value = "keys.example";
        return true;
    };
    EXPECT_EQ(diag::FillText(GetParam().text, lookup), GetParam().filled);
}

// The rows after the first cover what must survive unchanged: a misspelt name, an empty pair of
// braces and single braces. KnownBesideUnknown shows that filling one placeholder does not disturb
// its neighbour.
const FillCase kFillCases[] = {
    {"KnownName", "ask {server} again", "ask keys.example again"},
    {"UnknownName", "ask {sever} again", "ask {sever} again"},
    {"KnownBesideUnknown", "{server}{port}", "keys.example{port}"},
    {"EmptyName", "a {} b", "a {} b"},
    {"OpenBraceAlone", "a { b", "a { b"},
    {"CloseBraceAlone", "a } b", "a } b"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlaceholderFill, testing::ValuesIn(kFillCases),
                         [](const testing::TestParamInfo<FillCase>& info) { return info.param.name; });

struct RoleCase {
    const char* name;
    // Either "auto", which leaves the choice to the facts, or the id of a role, which is taken as
    // given.
    const char* given;
    std::function<void(Findings&)> change;
    Role role;
    bool inferred;
};

class DoctorRole : public testing::TestWithParam<RoleCase> {};

TEST_P(DoctorRole, IsGivenOrInferredFromWhatIsInstalledAndSet) {
    const RoleCase& c = GetParam();
    // Starts from empty findings, not Healthy(): there the keys server is installed, so "auto"
    // would come out as Server for most rows.
    Findings findings;
    c.change(findings);
    const diag::RoleChoice choice = ChooseRole(c.given, findings);
    EXPECT_EQ(diag::RoleId(choice.role), std::string(diag::RoleId(c.role))) << choice.reason;
    // inferred tells a role that was worked out from one that was given; a reason is required
    // either way.
    EXPECT_EQ(choice.inferred, c.inferred);
    EXPECT_FALSE(choice.reason.empty());
}

const RoleCase kRoleCases[] = {
    {"KeysServerInstalled", "auto",
     [](Findings& f) {
         // Both signs are present, and the installed keys server wins over KHX_HOST, which alone
         // would make the machine a client.
         f.keysServer.outcome = "state";
         f.environment = {true, false, "", true, "keys.example"};
     },
     Role::Server, true},
    {"KeysServerStateUnreadable", "auto", [](Findings& f) { f.keysServer.outcome = "status-unreadable"; },
     Role::Server, true},
    {"KhxHostSet", "auto", [](Findings& f) { f.environment = {true, false, "", true, "keys.example"}; },
     Role::Client, true},
    {"ServerGiven", "auto", [](Findings& f) { f.server.host = "10.1.2.3"; }, Role::Client, true},
    {"KhxHostEmpty", "auto", [](Findings& f) { f.environment = {true, false, "", true, ""}; }, Role::Local, true},
    {"NothingInstalledOrSet", "auto", [](Findings& f) { f.keysServer.outcome = "cannot-open"; }, Role::Local, true},
    {"GivenWinsOverWhatIsInstalled", "client", [](Findings& f) { f.keysServer.outcome = "state"; }, Role::Client,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DoctorRole, testing::ValuesIn(kRoleCases),
                         [](const testing::TestParamInfo<RoleCase>& info) { return info.param.name; });

// The keys server's state on each side of the range Windows defines
// (TESSARY_STATE_STOPPED to TESSARY_STATE_PAUSED): every problem the services
// area lists, not its headline alone, so that a state inside the range is
// never also called undefined.
struct StateCase {
    const char* name;
    long state;
    // An empty list means that the services area has nothing to complain about, as for a running
    // service.
    std::vector<std::string> problems;  // the rule ids, the headline's first
};

class KeysServerState : public testing::TestWithParam<StateCase> {};

TEST_P(KeysServerState, GivesItsOwnProblemsAlone) {
    Findings findings = Healthy();
    // The outcome stays "state" from Healthy(), which is what makes the number count. The role is
    // Server because a client is not judged on the keys server.
    findings.keysServer.state = GetParam().state;
    const diag::AreaVerdict judged = VerdictFor(Judge(findings, Role::Server), "services");
    std::vector<std::string> problems;
    for (const diag::Problem& problem : judged.problems) problems.push_back(problem.rule);
    EXPECT_EQ(problems, GetParam().problems) << judged.reason;
}

// Windows numbers these states 1 to 7, so the outer rows stand at 0 and 8, just past each end. A
// bound in the undefined rule that is off by one would add a second problem to Stopped or Paused,
// or leave an outer row without its own.
const StateCase kStateCases[] = {
    {"BelowTheRange", TESSARY_STATE_STOPPED - 1, {"keys-server-state-undefined"}},
    {"Stopped", TESSARY_STATE_STOPPED, {"keys-server-stopped"}},
    {"StartPending", TESSARY_STATE_START_PENDING, {"keys-server-pending"}},
    {"StopPending", TESSARY_STATE_STOP_PENDING, {"keys-server-pending"}},
    {"Running", TESSARY_STATE_RUNNING, {}},
    {"ContinuePending", TESSARY_STATE_CONTINUE_PENDING, {"keys-server-pending"}},
    {"PausePending", TESSARY_STATE_PAUSE_PENDING, {"keys-server-pending"}},
    {"Paused", TESSARY_STATE_PAUSED, {"keys-server-paused"}},
    {"AboveTheRange", TESSARY_STATE_PAUSED + 1, {"keys-server-state-undefined"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeysServerState, testing::ValuesIn(kStateCases),
                         [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

}  // namespace
