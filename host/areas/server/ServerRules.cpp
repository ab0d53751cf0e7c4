// The network key server's rules: a client needs it to answer with keys; a
// key server should answer for itself.
#include "DoctorCells.h"
#include "HostShape.h"
#include "ModuleContract.h"
#include "ServerArea.h"
#include "ServerResults.h"
#include "tessary.h"

namespace diag {
namespace {

using F = ServerAnswer;

constexpr AreaName kName = {"server", "Network key server", "server-check-failed"};
constexpr char kFixFolder[] = "the working folder is not writable: run tessary-diag from a folder you can write to";

int Count(const F& s, std::size_t type) { return s.keyCounts ? (*s.keyCounts)[type] : 0; }
std::string Version(const F& s) { return s.serverVersion.value_or(std::string()); }
std::string Why(const F& s) { return s.why.value_or(std::string()); }
bool NameDoesNotResolve(const F& s) { return s.lookup && !s.lookup->resolved; }

int KeyTotal(const F& s) { return Count(s, 0) + Count(s, 1) + Count(s, 2); }
bool ServerResult(const F& s, int result) { return s.ran && s.finished && s.result == result; }
bool Unfinished(const F& s) { return s.ran && !s.finished; }
// No answer: result 8, or no result within the deadline.
bool Unanswered(const F& s) { return ServerResult(s, TESSARY_SERVER_NO_ANSWER) || Unfinished(s); }
// What the host's own look found, where the inquiry got no answer.
bool Looked(const F& s, ProbeOutcome outcome) { return Unanswered(s) && s.probe && s.probe->outcome == outcome; }
// The look told why.
bool Told(const F& s) {
    return NameDoesNotResolve(s) ||
           (s.probe && s.probe->outcome != ProbeOutcome::Answered && s.probe->outcome != ProbeOutcome::Failed);
}
bool ServerNotRun(const F& s) { return !s.ran && s.exportMissing; }
bool Offline(const F& s) { return !s.ran && s.skipped == kOfflineRun; }
bool NotAsked(const F& s) { return !s.ran && !s.exportMissing && !Offline(s); }
bool NotConnected(const F& s) { return ServerResult(s, TESSARY_SERVER_NOT_CONNECTED); }
bool NameUnresolved(const F& s) { return Unanswered(s) && NameDoesNotResolve(s); }
bool ResolverSilent(const F& s) { return Looked(s, ProbeOutcome::ResolverSilent); }
bool Refused(const F& s) { return Looked(s, ProbeOutcome::Refused); }
bool Dropped(const F& s) { return Looked(s, ProbeOutcome::NoConnection); }
bool Silent(const F& s) { return Looked(s, ProbeOutcome::Silent); }
bool Slow(const F& s) { return Looked(s, ProbeOutcome::Slow); }
bool Endless(const F& s) { return Looked(s, ProbeOutcome::HeadTooLong) || Looked(s, ProbeOutcome::TooLong); }
bool NoAnswer(const F& s) { return ServerResult(s, TESSARY_SERVER_NO_ANSWER) && !Told(s); }
bool UnfinishedUntold(const F& s) { return Unfinished(s) && !Told(s); }
bool NoDocument(const F& s) { return ServerResult(s, TESSARY_SERVER_NO_DOCUMENT); }
bool NotStored(const F& s) { return ServerResult(s, TESSARY_SERVER_NOT_STORED); }
bool Answered(const F& s) { return ServerResult(s, TESSARY_SERVER_OK); }
bool AnswerCut(const F& s) { return Answered(s) && s.cutAfter.has_value(); }
bool ErrorPage(const F& s) { return Answered(s) && s.errorStatus != 0; }
bool Utf16Document(const F& s) { return Answered(s) && s.utf16; }
bool NotKeyDocument(const F& s) { return Answered(s) && !s.notKeyDocument.empty(); }
bool TwoAnswers(const F& s) { return Answered(s) && s.secondAnswerAt.has_value(); }
bool Redirected(const F& s) { return Answered(s) && !s.redirectedTo.empty(); }
// No keys, where nothing else tells why: the key may be missing on the server.
bool NoKeys(const F& s) {
    return Answered(s) && KeyTotal(s) == 0 && !ErrorPage(s) && !Utf16Document(s) && !NotKeyDocument(s);
}
bool NoVersion(const F& s) { return Answered(s) && Version(s).empty(); }
bool UnknownResult(const F& s) { return s.ran && s.finished && FindServerResult(s.result) == nullptr; }
// A host with a port, an address, a path or blanks, which the module asked
// for as typed, and got no keys: that is the cause, whatever else failed.
bool NotAHost(const F& s) { return s.ran && !HostShapeFault(s.host).empty() && !(Answered(s) && KeyTotal(s) > 0); }

const Rule<F> kRules[] = {
    {"server-offline", {NA, NA, NA}, &Offline, "offline run", nullptr},
    {"server-not-run", {WARN, WARN, WARN}, &ServerNotRun, "the server inquiry did not run: {serverSkipped}",
     kCompleteModule},
    {"server-not-named", {FAIL, NOT, NOT}, &NotAsked,
     "no key server to ask: " TESSARY_HOST_VARIABLE " {khxHostState} and no --server was given",
     "set " TESSARY_HOST_VARIABLE " (setx " TESSARY_HOST_VARIABLE " {setxHost} /M), or give --server HOST"},
    {"server-host-not-a-host", {FAIL, FAIL, WARN}, &NotAHost,
     "the host \"{host}\" holds {hostFault} besides the host, and the module asks for it as typed",
     "give the host alone: setx " TESSARY_HOST_VARIABLE " {bareHost} /M where " TESSARY_HOST_VARIABLE
     " names it, or --server {bareHost}"},
    {"no-network", {FAIL, FAIL, WARN}, &NotConnected, "the machine reports no network connection",
     "connect this machine to the network"},
    {"server-name-unresolved", {FAIL, FAIL, WARN}, &NameUnresolved, "the server name {host} does not resolve",
     "check the name in " TESSARY_HOST_VARIABLE " or --server, or give the server's address; can this machine reach its name server?"},
    {"server-resolver-silent", {FAIL, FAIL, WARN}, &ResolverSilent,
     "the name server did not answer for {host} within {deadline} s",
     "check this machine's name servers (ipconfig /all), or give the server's address"},
    {"server-refused", {FAIL, FAIL, WARN}, &Refused, "{host} refuses connections on port {port}",
     "nothing listens on port {port} of {host}: is the key server's service running there?"},
    {"server-dropped", {FAIL, FAIL, WARN}, &Dropped,
     "no answer to the connection to {host} on port {port} within {deadline} s",
     "a firewall may drop the packets; check port {port} on {host}"},
    {"server-silent", {FAIL, FAIL, WARN}, &Silent,
     "{host} accepts connections on port {port}, but no answer came within {deadline} s",
     "the key server accepts connections but does not answer: restart its service"},
    {"server-too-slow", {FAIL, FAIL, WARN}, &Slow, "{host} answers too slowly: {slowness}",
     "check the key server's load and the network to it, or give a longer --timeout"},
    {"server-answer-endless", {FAIL, FAIL, WARN}, &Endless, "{host} sends an answer that does not end: {endless}",
     "no key server answers so: is another program answering on port {port} of {host}?"},
    {"server-no-answer", {FAIL, FAIL, WARN}, &NoAnswer, "{host} does not answer on port {port}",
     "nothing answers on port {port} of {host}: is the server running, is the port open in its firewall"},
    {"server-unfinished", {FAIL, FAIL, WARN}, &UnfinishedUntold,
     "the server inquiry did not finish within {deadline} s",
     "ask again with a longer --timeout"},
    {"server-no-document", {FAIL, FAIL, WARN}, &NoDocument, "{host} answers on port {port}, but has no keyinfo.xml",
     "is {host} the key server? Another program may hold port {port} there"},
    {"document-not-stored", {FAIL, FAIL, WARN}, &NotStored,
     "the server's keyinfo.xml could not be stored in the working folder{notStoredWhy}", "{notStoredFix}"},
    {"server-two-answers", {FAIL, FAIL, WARN}, &TwoAnswers,
     "{host} sent two answers on one connection, stored as one document (the second after {secondAnswerAt} bytes)",
     "look at the web service of the key server on {host}: it answers one request twice"},
    {"server-answer-cut", {FAIL, FAIL, WARN}, &AnswerCut, "the server's answer was cut after {cutAfter} bytes",
     "{cutHow}: ask again, and if it recurs look at the network between here and {host}, and at the server"},
    {"server-error-page", {FAIL, FAIL, WARN}, &ErrorPage,
     "{host} answers keyinfo.xml with HTTP status {httpStatus}: an error page, not its key document",
     "look at the web service of the key server on {host}: it does not deliver keyinfo.xml"},
    {"server-document-utf16", {FAIL, FAIL, WARN}, &Utf16Document,
     "the document is UTF-16; the module's readers need 8-bit text",
     "have the key server on {host} write keyinfo.xml in UTF-8 or an 8-bit code page"},
    {"server-not-key-document", {FAIL, FAIL, WARN}, &NotKeyDocument,
     "the keyinfo.xml of {host} is {notKeyDocument}, not a key document",
     "is {host} the key server? Another program may answer on port {port} there"},
    {"server-redirected", {WARN, WARN, WARN}, &Redirected,
     "{host} redirects keyinfo.xml to {redirectedTo}: the keys are that server's",
     "point " TESSARY_HOST_VARIABLE " or --server at the server that holds the keys, or remove the redirect on {host}"},
    {"server-without-keys", {FAIL, FAIL, WARN}, &NoKeys,
     "{host} answers, but its document holds no key the readers can take",
     "on the key server: is the hardware key plugged in, and its driver installed?"},
    {"server-without-version", {WARN, WARN, WARN}, &NoVersion,
     "the document gives no server version within its first 500 bytes",
     "check that {host} runs a key server: its keyinfo.xml names the ServerVersion first"},
    {"server-result-undefined", {WARN, WARN, WARN}, &UnknownResult,
     "the server inquiry returned {serverResult}, a result the module does not define", kCompleteModule},
    {"server-answers", {OK, OK, OK}, &Answered,
     "{host} answers on port {port}: version {serverVersion}, {keyTotal} ({keysByType})", nullptr},
    {"server-not-named", {NOT, NA, NA}, &Always<F>, "no key server named (give --server HOST, or set " TESSARY_HOST_VARIABLE ")",
     nullptr},
};

std::string KeysByType(const F& s) {
    std::vector<std::string> parts;
    parts.reserve(3);
    for (int i = 0; i < TESSARY_KEY_TYPE_COUNT; ++i) parts.push_back(std::string(kKeyTypes[i].typeCode) + " " + std::to_string(Count(s, static_cast<std::size_t>(i))));
    return Joined(parts, ", ");
}

constexpr Placeholder<F> kPlaceholders[] = {
    {"setxHost", [](const F&, const RuleContext& c) { return c.setxHost; }},
    {"khxHostState", [](const F&, const RuleContext& c) { return c.khxHostState; }},
    {"serverSkipped", [](const F& s, const RuleContext&) { return s.skipped; }},
    {"host", [](const F& s, const RuleContext&) { return s.host; }},
    {"hostFault", [](const F& s, const RuleContext&) { return HostShapeFault(s.host); }},
    {"bareHost", [](const F& s, const RuleContext&) { return BareHost(s.host); }},
    {"port", [](const F& s, const RuleContext&) { return std::to_string(s.port); }},
    {"serverResult", [](const F& s, const RuleContext&) { return std::to_string(s.result); }},
    {"deadline", [](const F& s, const RuleContext&) { return std::to_string(s.deadlineSeconds); }},
    {"slowness", [](const F& s, const RuleContext&) { return s.probe ? SlownessText(*s.probe) : std::string(); }},
    {"endless", [](const F& s, const RuleContext&) { return s.probe ? EndlessText(*s.probe) : std::string(); }},
    {"serverVersion", [](const F& s, const RuleContext&) { return Quoted(Version(s)); }},
    {"notStoredWhy", [](const F& s, const RuleContext&) { return Why(s).empty() ? std::string() : ": " + Why(s); }},
    {"notStoredFix", [](const F& s, const RuleContext&) { return std::string(s.notStoredFix != nullptr ? s.notStoredFix : kFixFolder); }},
    {"cutAfter", [](const F& s, const RuleContext&) { return std::to_string(s.cutAfter.value_or(0)); }},
    {"cutHow",
     [](const F& s, const RuleContext&) {
         return s.declaredLength && s.cutAfter && *s.declaredLength > static_cast<long long>(*s.cutAfter)
                    ? "the server declares " + std::to_string(*s.declaredLength) + " bytes, fewer came"
                    : std::string("its document ends before its root element closes");
     }},
    {"httpStatus", [](const F& s, const RuleContext&) { return std::to_string(s.errorStatus); }},
    {"notKeyDocument", [](const F& s, const RuleContext&) { return s.notKeyDocument; }},
    {"redirectedTo", [](const F& s, const RuleContext&) { return s.redirectedTo; }},
    {"secondAnswerAt", [](const F& s, const RuleContext&) { return std::to_string(s.secondAnswerAt.value_or(0)); }},
    {"keyTotal", [](const F& s, const RuleContext&) { return KeysNoun(KeyTotal(s)); }},
    {"keysByType", [](const F& s, const RuleContext&) { return KeysByType(s); }},
};

std::vector<std::string> Details(const F& s, const RuleContext&) {
    if (!s.ran) return {};
    std::vector<std::string> details = {"asked " + s.document};
    const ServerResultMeaning* meaning = FindServerResult(s.result);
    if (!s.finished && s.outgrownBytes != 0) {
        details.push_back("no result: the host stopped waiting once the module's call held more than " +
                          std::to_string(s.outgrownBytes >> 20) + " MiB");
    } else if (!s.finished) {
        details.push_back("no result: the host stopped waiting after " + std::to_string(s.deadlineSeconds) + " s");
    } else {
        details.push_back("result " + std::to_string(s.result) + ": " +
                          (meaning != nullptr ? meaning->meaning : "a result the module does not define"));
    }
    if (!Why(s).empty()) details.push_back(Why(s));
    if (s.finished && s.result == TESSARY_SERVER_OK) {
        details.push_back("server version: \"" + Version(s) + "\"");
        details.push_back("keys by type code: " + KeysByType(s));
    }
    return details;
}

constexpr AreaRules<F> kArea = {&kName, ViewOf(kRules), ViewOf(kPlaceholders), &Details};

}  // namespace

const AreaRules<ServerAnswer>& ServerRules() { return kArea; }

}  // namespace diag
