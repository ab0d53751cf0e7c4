// server HOST [--type NAME]: GetNetworkServerDetails.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "BoundedWait.h"
#include "DocumentHold.h"
#include "Encoding.h"
#include "Files.h"
#include "FullReading.h"
#include "HostLookup.h"
#include "HostShape.h"
#include "ModuleContract.h"
#include "NotStored.h"
#include "ProcessMemory.h"
#include "ServerArea.h"
#include "ServerResults.h"
#include "Summaries.h"
#include "tessary.h"

namespace diag {
namespace {

const ServerResultMeaning kServerResults[] = {
    {TESSARY_SERVER_OK, "ok", "the document was fetched, stored and reported"},
    {TESSARY_SERVER_NOT_CONNECTED, "not-connected",
     "no internet handle, or the machine reports no network connection"},
    {TESSARY_SERVER_NO_ANSWER, "no-answer", "the server's root address could not be opened"},
    {TESSARY_SERVER_NO_DOCUMENT, "no-document",
     "the server answered at its root, but keyinfo.xml could not be opened"},
    {TESSARY_SERVER_NOT_STORED, "not-stored", "the document could not be stored as keyinfo.xml in the working folder"},
};

constexpr char kInquiry[] = "server";

const ServerResultMeaning kUnfinished = {0, "unfinished",
                                         "the host stopped waiting at its deadline: the result is not known"};

// Where the server is, as the text names it.
std::string Where(const HostLookup& lookup, const std::string& host) {
    std::string addresses;
    for (const std::string& address : lookup.addresses) addresses += (addresses.empty() ? "" : ", ") + address;
    const bool numeric = lookup.addresses.size() == 1 && lookup.addresses.front() == host;
    return numeric ? host : "\"" + host + "\" (" + addresses + ")";
}

// What the host's own look found, where the inquiry got no answer (result
// 8, which is also a name that does not resolve) or did not end in time.
std::string WhyUnanswered(const ServerAnswer& answer, const ServerProbe& probe) {
    const std::string waited = std::to_string(answer.deadlineSeconds) + " s";
    const std::string port = std::to_string(answer.port);
    const std::string where = Where(probe.lookup, answer.host);
    switch (probe.outcome) {
        case ProbeOutcome::Unresolved:
            return "the name \"" + answer.host + "\" does not resolve: " + probe.lookup.systemText + " (error " +
                   std::to_string(probe.lookup.error) + ")";
        case ProbeOutcome::ResolverSilent:
            return "the name server did not answer for \"" + answer.host + "\" within " + waited;
        case ProbeOutcome::Refused:
            return where + " refused the connection on port " + port;
        case ProbeOutcome::NoConnection:
            return "no answer to the connection to " + where + " on port " + port + " within " + waited +
                   ": a firewall may drop the packets";
        case ProbeOutcome::Silent:
            return "connected to " + where + " on port " + port + ", but no answer within " + waited;
        case ProbeOutcome::Slow:
            return where + " on port " + port + " answers too slowly: " + SlownessText(probe);
        case ProbeOutcome::Answered:
            return where + " answered the host's own request on port " + port + " in time";
        case ProbeOutcome::HeadTooLong:
        case ProbeOutcome::TooLong:
            return where + " on port " + port + " sends an answer that does not end: " + EndlessText(probe);
        case ProbeOutcome::Failed:
            break;
    }
    return "the connection to " + where + " on port " + port + " failed: " + probe.systemText + " (error " +
           std::to_string(probe.error) + ")";
}

// The module reports the keys its readers took; the document it stored may
// hold more.
void NoteUnreportedKeys(InquiryRecord& record, const FullReading& document, int reported) {
    if (!document.read || document.keyCount <= static_cast<std::size_t>(reported)) return;
    record.notes.push_back("The stored document holds " + std::to_string(document.keyCount) +
                           " KeyDetails elements; the module reported " + std::to_string(reported) +
                           ": `keys` tells which the readers dropped, and why.");
}

constexpr char kUtf16Document[] = "the document is UTF-16; the module's readers need 8-bit text";

// What the stored answer is, from the document itself and from the head of
// the host's own request for it: cut (its root not closed, or fewer bytes
// than the server declares), an error page, UTF-16, or no key document.
void NoteWhatCame(ServerAnswer& answer, const FullReading& document, const std::optional<ServerProbe>& head) {
    answer.declaredLength = head ? head->contentLength : std::nullopt;
    answer.source = answer.document;
    if (head && head->status >= 300 && head->status < 400 && !head->location.empty()) {
        answer.redirectedTo = head->location;
        answer.source = head->location + ", redirected from " + answer.document;
    }
    const long long declared = answer.declaredLength.value_or(0);
    const bool short_ = declared > static_cast<long long>(document.size);
    if (document.secondAnswerAt != std::string::npos) {
        answer.secondAnswerAt = document.secondAnswerAt;
        answer.why = "the stored document holds a second HTTP answer after " + std::to_string(document.secondAnswerAt) +
                     " bytes: the server sent two answers on one connection, stored as one document";
    } else if (document.cut || short_) {
        answer.cutAfter = document.size;
        answer.why = "the server's answer was cut after " + std::to_string(document.size) + " bytes: " +
                     (short_ ? "it declares " + std::to_string(declared) : document.failure);
    } else if (head && head->status >= 400) {
        answer.errorStatus = head->status;
        answer.why = "the server answers keyinfo.xml with HTTP status " + std::to_string(head->status) +
                     ": an error page, not its key document";
    } else if (IsUtf16(document.codePage)) {
        answer.utf16 = true;
        answer.why = kUtf16Document;
    } else if (!document.notKeyDocument.empty()) {
        answer.notKeyDocument = document.notKeyDocument;
        answer.why = "the server's keyinfo.xml is " + document.notKeyDocument + ", not a key document";
    } else if (!answer.redirectedTo.empty()) {
        answer.why = "stored from " + answer.source;
    }
}

// The export's writable arguments, shared with the thread that calls it:
// a call the host stopped waiting for still writes into them. What the
// host took of the document after the call is the thread's too, until the
// call has ended.
struct DetailsCall {
    std::string name;
    std::string server;
    int counts[3] = {0, 0, 0};
    std::string documentPath;  // keyinfo.xml in the working folder, UTF-8
    TakenDocument taken;
    NotStoredCause notStored;           // why, on result 10
    std::atomic<bool> held{false};     // this run holds the document
    std::atomic<bool> abandoned{false};  // the host stopped waiting
};

// The export's call on the worker thread, with the document held against
// other runs in this folder from before the call until its bytes are taken:
// a download of another run cannot come between this run's inquiry and what
// the host then judges. A named type, not a lambda: a lambda's type name in
// the debug information holds the checkout's path, and a release is the
// same from any checkout.
struct CallDetails {
    std::shared_ptr<DetailsCall> call;
    TessaryGetNetworkServerDetailsFn details;
    int operator()() const {
        const DocumentHold oneRunAtATime(call->documentPath);
        call->held = true;
        if (call->abandoned) return 0;
        const int result =
            details(&call->name[0], &call->server[0], &call->counts[0], &call->counts[1], &call->counts[2]);
        if (result == TESSARY_SERVER_OK || result == TESSARY_SERVER_NOT_STORED) {
            call->taken = TakeDocument(call->documentPath, TESSARY_LARGEST_KEY_DOCUMENT);
        }
        if (result == TESSARY_SERVER_NOT_STORED) call->notStored = WhyNotStored(call->documentPath, call->taken);
        return result;
    }
};

// What the module's call may add to the process before the host stops
// waiting for it: a server that never stops sending header lines has the
// system's internet library keep each of them, some 100 MiB a second on
// loopback, while a 16 MiB document adds a few tens of MiB.
constexpr std::size_t kMostCallGrowth = 96u * 1024 * 1024;

// The wait for the module's call, up to `wait`, that ends early when the
// process has grown by more than kMostCallGrowth since `before`; true in
// `outgrown` then.
std::optional<int> WaitWatched(const Pending<int>& pending, std::chrono::milliseconds wait, std::size_t before,
                               bool& outgrown) {
    constexpr std::chrono::milliseconds kLook(50);
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        std::optional<int> result = pending.waitFor(std::clamp(left, std::chrono::milliseconds(0), kLook));
        if (result || left <= kLook) return result;
        const std::size_t now = ProcessMemoryBytes();
        if (now > before && now - before > kMostCallGrowth) {
            outgrown = true;
            return std::nullopt;
        }
    }
}

class ServerInquiry {
public:
    ServerInquiry(const AnsiText& host, const AnsiText& keyType, int deadlineSeconds)
        : host_(host), keyType_(keyType), deadline_(std::chrono::seconds(deadlineSeconds)) {}

    InquiryRecord record() const {
        InquiryRecord record;
        record.inquiry = kInquiry;
        // In the order the export takes them.
        record.arguments = {{"keyType", keyType_.utf8()}, {"host", host_.utf8()}};
        return record;
    }
    ServerAnswer findings() const {
        ServerAnswer answer;
        answer.host = host_.utf8();
        answer.keyType = keyType_.utf8();
        answer.deadlineSeconds = static_cast<int>(deadline_.count() / 1000);
        return answer;
    }
    bool bind(Session& session, InquiryRecord& record) {
        session_ = &session;
        return session.bind(record, details_);
    }
    static std::string prepare() { return {}; }

    // The module sets no limit on its wait for a silent server, so the
    // export runs on a thread of its own and the host waits for it until
    // the deadline. Halfway there, or at a result 8, the host looks at the
    // server itself within what is left. A call that grows the process past
    // kMostCallGrowth is given up at once, and the look then takes at most
    // half a second, which is all it needs to see an answer that never ends.
    int call() {
        const auto started = std::chrono::steady_clock::now();
        const auto left = [&] {
            return std::max(std::chrono::milliseconds(0),
                            deadline_ - std::chrono::milliseconds(MillisecondsSince(started)));
        };
        auto call = std::make_shared<DetailsCall>();
        call->name = keyType_.bytes();  // the export takes writable texts
        call->server = host_.bytes();
        call->documentPath = KeyDocumentPath({});
        const std::size_t before = ProcessMemoryBytes();
        const Pending<int> pending(CallDetails{call, details_.function});
        std::optional<int> result = WaitWatched(pending, deadline_ / 2, before, outgrown_);
        if (!result || *result == TESSARY_SERVER_NO_ANSWER) {
            // The look always gets a moment, even when the result came late.
            constexpr std::chrono::milliseconds kMoment(500);
            probe_ = ProbeServer(host_.utf8(), PortFor(keyType_), outgrown_ ? kMoment : std::max(left(), kMoment));
            if (!result && !outgrown_) result = WaitWatched(pending, left(), before, outgrown_);
        }
        if (!result) {
            stoppedAfterMs_ = MillisecondsSince(started);
            finished_ = false;
            call->abandoned = true;
            heldElsewhere_ = !call->held;
            session_->abandon();
            return 0;
        }
        taken_ = std::make_shared<const TakenDocument>(std::move(call->taken));
        notStored_ = call->notStored;
        std::copy(std::begin(call->counts), std::end(call->counts), std::begin(counts_));
        if (*result == TESSARY_SERVER_OK) {
            // The module tells neither the answer's status nor the length it
            // declared: the host asks for the head itself, briefly.
            constexpr std::chrono::milliseconds kLongestHeadLook(5000);
            head_ = ProbeServer(host_.utf8(), PortFor(keyType_),
                                std::clamp(left(), std::chrono::milliseconds(500), kLongestHeadLook), ProbeRequest::Head);
        }
        return *result;
    }

    // `host_` and `keyType_` as the module takes them; the findings take
    // them in UTF-8.
    void decode(InquiryRecord& record, ServerAnswer& answer) const {
        const ServerResultMeaning* meaning = FindServerResult(record.result);
        answer.resultName = meaning != nullptr ? meaning->name : "unknown";
        answer.meaning = meaning != nullptr ? meaning->meaning : "a result code the module does not define";
        record.finished = answer.finished = finished_;
        if (!finished_) {
            answer.resultName = kUnfinished.name;
            answer.meaning = kUnfinished.meaning;
        }
        answer.port = PortFor(keyType_);
        answer.address = BaseAddress(host_, keyType_);
        answer.document = DocumentAddress(host_, keyType_);
        answer.serverVersion = ReportedServerVersion(record.lines, answer.keyType);
        const std::string version = answer.serverVersion.value_or(std::string());
        if (finished_ && record.result != TESSARY_SERVER_NOT_CONNECTED) {
            answer.keyCounts = KeyCounts{counts_[0], counts_[1], counts_[2]};
        }
        const std::string hint = HostShapeHint(answer.host, answer.port);
        if (!hint.empty()) record.notes.push_back(hint);
        if (PortFor(keyType_) != TESSARY_VANTORIX_PORT) {
            record.notes.push_back("Only the key type name \"" TESSARY_VANTORIX_KEY_TYPE "\" asks port " +
                                   std::to_string(TESSARY_VANTORIX_PORT) + "; \"" + answer.keyType + "\" asked port " +
                                   std::to_string(answer.port) + ".");
        }
        if (!finished_ && heldElsewhere_) {
            record.notes.push_back("Another tessary-diag run in this folder held keyinfo.xml for the whole " +
                                   std::to_string(answer.deadlineSeconds) + " s: this run's inquiry never started.");
        }
        if (finished_ && record.result == TESSARY_SERVER_NOT_STORED) {
            answer.why = notStored_.why;
            answer.notStoredFix = notStored_.fix;
        }
        if (!finished_ && outgrown_) {
            answer.outgrownBytes = kMostCallGrowth;
            record.notes.push_back("The module's call held more than " + std::to_string(kMostCallGrowth >> 20) +
                                   " MiB after " + std::to_string(stoppedAfterMs_) +
                                   " ms while the server kept sending; the host stopped waiting for it, and the "
                                   "readers did not run.");
        } else if (!finished_) {
            record.notes.push_back("The server inquiry did not finish within " +
                                   std::to_string(answer.deadlineSeconds) +
                                   " s (--timeout); the host stopped waiting for it, and the readers did not run.");
        }
        const bool unanswered = !finished_ || record.result == TESSARY_SERVER_NO_ANSWER;
        if (unanswered && !AddressOpened(host_, keyType_)) {
            record.notes.push_back("The server's address is longer than the " + std::to_string(TESSARY_LONGEST_ADDRESS) +
                                   " characters the module opens: it asked nothing.");
        }
        if (unanswered && probe_) {
            answer.probe = probe_;
            if (probe_->outcome != ProbeOutcome::ResolverSilent) answer.lookup = probe_->lookup;
            answer.why = WhyUnanswered(answer, *probe_);
        }
        const int total = counts_[0] + counts_[1] + counts_[2];
        const bool answered = finished_ && record.result == TESSARY_SERVER_OK;
        if (answered && total == 0) {
            record.notes.push_back("The server's answer held no key the readers could take: an error page, a document "
                                   "of another layout, or a server without keys.");
        }
        if (answered) {
            answer.stored = taken_;
            answer.reportedSerials = ReportedSerials(record.lines);
            answer.storedReading = std::make_shared<const FullReading>(ReadTakenDocument(*taken_));
            NoteUnreportedKeys(record, *answer.storedReading, total);
            NoteWhatCame(answer, *answer.storedReading, head_);
        }
        if (answered && version.empty()) {
            record.notes.push_back("No ServerVersion within the first 500 bytes of the document.");
        }
    }

private:
    AnsiText host_;
    AnsiText keyType_;
    std::chrono::milliseconds deadline_;
    Session* session_ = nullptr;
    int counts_[3] = {0, 0, 0};
    bool finished_ = true;
    bool heldElsewhere_ = false;  // the deadline passed before this run held the document
    bool outgrown_ = false;       // the call grew the process past kMostCallGrowth
    long long stoppedAfterMs_ = 0;  // when the host stopped waiting
    std::shared_ptr<const TakenDocument> taken_ = std::make_shared<const TakenDocument>();
    NotStoredCause notStored_;
    std::optional<ServerProbe> probe_;
    std::optional<ServerProbe> head_;  // the host's own request for the head, when the module had an answer
    Export<TessaryGetNetworkServerDetailsFn> details_{rig::kGetNetworkServerDetailsExport};
};

}  // namespace

const ServerResultMeaning* FindServerResult(int code) {
    for (const ServerResultMeaning& meaning : kServerResults) {
        if (meaning.code == code) return &meaning;
    }
    return nullptr;
}

namespace {

// The probe's outcomes' names, in ProbeOutcome's order.
constexpr const char* kProbeOutcomes[] = {"unresolved", "resolver-silent", "refused", "no-connection",
                                          "silent",     "slow",            "answered", "failed",
                                          "head-too-long", "too-long"};

Tree LookupTree(const HostLookup& lookup) {
    Tree found;
    found["resolved"] = lookup.resolved;
    if (lookup.resolved) {
        found["addresses"] = lookup.addresses;
    } else {
        found["error"] = lookup.error;
        found["systemText"] = lookup.systemText;
    }
    return found;
}

Tree ProbeTree(const ServerProbe& probe) {
    Tree tree;
    tree["outcome"] = kProbeOutcomes[static_cast<int>(probe.outcome)];
    tree["bytes"] = probe.bytes;
    tree["readingMs"] = probe.readingMs;
    if (probe.outcome == ProbeOutcome::Failed || probe.outcome == ProbeOutcome::Refused) {
        tree["error"] = probe.error;
        tree["systemText"] = probe.systemText;
    }
    return tree;
}

Tree CountsTree(const KeyCounts& byType) {
    Tree counts = Tree::Members();
    for (std::size_t i = 0; i < byType.size(); ++i) counts[kKeyTypes[i].typeCode] = byType[i];
    return counts;
}

void TagAddresses(HostLookup& lookup, const Redactor& redactor) {
    for (std::string& address : lookup.addresses) address = redactor.tag("host", address);
    lookup.systemText = redactor.text(lookup.systemText);
}

class ServerDecoded : public DecodedAs<ServerAnswer> {
public:
    using DecodedAs::DecodedAs;
    Tree tree() const override {
        const ServerAnswer& s = value;
        Tree decoded;
        decoded["resultName"] = s.resultName;
        decoded["meaning"] = s.meaning;
        decoded["port"] = s.port;
        decoded["address"] = s.address;
        decoded["document"] = s.document;
        if (s.serverVersion) decoded["serverVersion"] = *s.serverVersion;
        if (s.keyCounts) decoded["keyCounts"] = CountsTree(*s.keyCounts);
        if (s.lookup) decoded["lookup"] = LookupTree(*s.lookup);
        if (s.why) decoded["why"] = *s.why;
        decoded["deadlineSeconds"] = s.deadlineSeconds;
        if (s.probe) decoded["probe"] = ProbeTree(*s.probe);
        return decoded;
    }
    std::string summary() const override {
        const ServerAnswer& s = value;
        std::string text = std::string("   ") + s.resultName + ": " + s.meaning + "\n";
        if (s.why) text += "   why: " + *s.why + "\n";
        text += "   asked " + s.document + "\n";
        if (s.serverVersion) text += "   server version: \"" + *s.serverVersion + "\"\n";
        if (s.keyCounts) text += "   keys by type code: " + CountsText(*s.keyCounts) + "\n";
        return text;
    }
    const TakenDocument* judgedDocument() const override {
        return value.stored && value.stored->taken ? value.stored.get() : nullptr;
    }
    // The server's name and addresses, and the serial numbers its document listed.
    void sensitive(std::vector<Sensitive>& values) const override {
        values.push_back({"host", value.host});
        for (const std::optional<HostLookup>& lookup : {value.lookup, value.probe ? std::optional<HostLookup>(value.probe->lookup) : std::nullopt}) {
            if (!lookup) continue;
            for (const std::string& address : lookup->addresses) values.push_back({"host", address});
        }
        for (const std::string& serial : value.reportedSerials) values.push_back({"serial", serial});
    }
    void redact(InquiryRecord& record, const Redactor& redactor) override {
        ServerAnswer& s = value;
        for (Argument& argument : record.arguments) {
            if (std::string(argument.name) == "host") argument.value = redactor.tag("host", argument.value);
        }
        s.host = redactor.tag("host", s.host);
        s.address = redactor.text(s.address);
        s.document = redactor.text(s.document);
        s.source = redactor.text(s.source);
        s.redirectedTo = redactor.text(s.redirectedTo);
        if (s.why) s.why = redactor.prose(*s.why);
        if (s.lookup) TagAddresses(*s.lookup, redactor);
        if (s.probe) {
            TagAddresses(s.probe->lookup, redactor);
            s.probe->systemText = redactor.text(s.probe->systemText);
        }
        for (std::string& serial : s.reportedSerials) serial = redactor.tag("serial", serial);
    }
};

InquiryOutcome ServerNotAsked(Session& session, const std::string& why) {
    return OutcomeOf<ServerDecoded>(ServerRules().area, NotAsked<ServerAnswer>(session, kInquiry, why));
}

// The address of this machine's own keys server.
constexpr char kOwnServer[] = "127.0.0.1";

// Why this run asks its own machine, or empty: no KHX_HOST, and either
// --role server or the keys server found running by the services inquiry.
std::string OwnServerReason(const InquiryRequest& request, const PlanState& plan) {
    const std::string why = request.role == "server"                             ? std::string("--role server")
                            : request.role == "auto" && plan.keysServerRunning ? std::string(TESSARY_KEYS_SERVICE " is running")
                                                                                 : std::string();
    if (why.empty()) return {};
    return std::string(TESSARY_HOST_VARIABLE " names no key server: asked ") + kOwnServer +
           ", this machine's own keys server (" + why + ")";
}

InquiryOutcome AskServer(Session& session, const InquiryRequest& request, PlanState& plan) {
    if (request.offline) return ServerNotAsked(session, kOfflineRun);
    AnsiText host = AnsiText::FromUtf8(request.serverHost);
    if (request.serverFromEnvironment) {
        // The server the key clients of this machine are directed to, as
        // the module reads it.
        if (const std::optional<AnsiText> fromEnvironment = HostVariable()) host = *fromEnvironment;
    }
    // A key server's doctor asks the keys server of its own machine.
    const std::string chosen =
        host.empty() && request.serverFromEnvironment ? OwnServerReason(request, plan) : std::string();
    if (!chosen.empty()) host = AnsiText::FromUtf8(kOwnServer);
    if (host.empty()) return ServerNotAsked(session, "no key server to ask: give --server HOST, or set " TESSARY_HOST_VARIABLE);
    ServerInquiry inquiry(host, AnsiText::FromUtf8(request.keyType), request.timeoutSeconds);
    InquiryOutcome outcome = Ask<ServerDecoded>(session, ServerRules().area, inquiry);
    if (!chosen.empty()) outcome.notes.push_back(chosen);
    plan.serverFinished = outcome.finished;
    plan.storedDocument = outcome.ran && outcome.finished && outcome.result == TESSARY_SERVER_OK;
    if (plan.storedDocument) {
        const ServerAnswer& answer = DecodedIn<ServerDecoded>(outcome);
        plan.documentSource = "stored in this run from " + answer.source;
        plan.runDocument = RunDocument{answer.stored, answer.storedReading, answer.serverVersion.value_or(std::string()),
                                       answer.reportedSerials};
    }
    return outcome;
}

void TellHost(const ServerAnswer& s, RunFacts& facts) {
    facts.serverHost = s.host;
    // A name just found not to resolve is no name to set.
    facts.serverHostUsable = !(s.lookup && !s.lookup->resolved);
    facts.serverAsked = s.ran;
    facts.serverFinished = s.finished;
}

std::unique_ptr<Gathered> Gather(const std::vector<const InquiryOutcome*>& outcomes) {
    ServerAnswer s = LastDecoded<ServerDecoded, ServerAnswer>(outcomes);
    if (!outcomes.empty()) {
        const InquiryRecord& record = *outcomes.back();
        NoteRun(s, record);
        if (record.ran) s.result = record.result;
    }
    return std::make_unique<GatheredAs<ServerAnswer>>(ServerRules(), std::move(s), &TellHost);
}

void Rules(std::vector<DoctorRule>& list) { ListRules(list, ServerRules()); }

const InquiryStep kSteps[] = {{Step::Server, &AskServer}};

}  // namespace

std::shared_ptr<Decoded> ServerShown(ServerAnswer decoded) { return std::make_shared<ServerDecoded>(std::move(decoded)); }

const AreaSpec& ServerArea() {
    static const AreaSpec entry = {ServerRules().area, ViewOf(kSteps), &Gather, &Rules};
    return entry;
}

}  // namespace diag
