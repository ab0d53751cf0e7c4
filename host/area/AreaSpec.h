// What every area of the doctor gives: its inquiries and the steps of the
// plan they answer, what an inquiry decoded as the reports show it, the
// gathering of its outcomes into what its rules judge, its rule table, and
// what of its data names a machine, a user or a site. The run, the doctor,
// the renderers and the redaction know an area through this alone; the list
// of areas is areas/Areas.h.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "InquiryRecord.h"
#include "RuleEngine.h"
#include "Session.h"
#include "Tree.h"

namespace diag {

// The inquiries the command line can ask for, each answered by one area.
enum class Step { Drivers, Parallel, Usb, ProtectionService, KeysService, Service, Environment, Server, Keys };

// What the command line asks of the inquiries (texts in UTF-8).
struct InquiryRequest {
    std::string serviceText;             // service NAME: the text the export is passed
    std::string serverHost;              // server HOST / all --server HOST
    bool serverFromEnvironment = false;  // all without --server: KHX_HOST
    bool keysFromThisRun = false;        // all: the readers only on a document this run stored
    std::string keyType;
    std::string keysFile;  // keys --file PATH
    bool offline = false;  // no network inquiry
    int timeoutSeconds = 0;
    std::string role = "auto";  // doctor --role
};

// The key document's room (host/document) is the server and keys areas'
// alone: the others pass its document on without looking into it.
struct TakenDocument;
struct FullReading;

// This run's server inquiry as the readers' document: the bytes the host
// took right after it, and what the module's lines reported of them (UTF-8).
struct RunDocument {
    std::shared_ptr<const TakenDocument> taken;
    std::shared_ptr<const FullReading> reading;  // those bytes read in full
    std::string reportedVersion;
    std::vector<std::string> reportedSerials;
};

// What one inquiry of the plan tells the next.
struct PlanState {
    bool serverFinished = true;   // an unfinished server inquiry may hold the document
    bool storedDocument = false;  // the server inquiry stored keyinfo.xml in this run
    std::string documentSource;   // where, as the keys inquiry says it
    std::optional<RunDocument> runDocument;
    bool keysServerRunning = false;  // as the services inquiry found it
};

// A value of a run that names a machine, its user or a site: its kind
// (computer, user, host, serial) and the value.
struct Sensitive {
    const char* kind;
    std::string value;
};

// --redact: the tags the run's values are replaced by.
class Redactor {
public:
    virtual ~Redactor() = default;
    // The tag of a whole value ("host-1a2b3c"); an empty value stays empty.
    virtual std::string tag(const char* kind, const std::string& value) const = 0;
    // A foreign text that holds values among other words (a module line,
    // its console text, a system's message, an address, a path): every
    // known value where it stands as a word of its own, and a user's folder
    // in a path, replaced by its tag.
    virtual std::string text(const std::string& text) const = 0;
    // The host's own words around values (a note, a why): as `text`, but a
    // value of letters alone only where it stands quoted or in an address,
    // never where it reads as one of those words.
    virtual std::string prose(const std::string& text) const = 0;
};

// A key the stored document lists, as the HTML page's table shows it, and
// its licences as numbers (empty where not a number), for the metrics.
struct ListedKey {
    std::string serialNumber;
    std::string typeCode;
    std::string hardLimit;
    std::string licenseInUse;
    std::string partNumber;
};
struct KeyLicences {
    std::string serialNumber;  // the document's, whole
    std::string readerSerial;  // as the readers took it, maybe cut
    std::string typeCode;
    std::optional<long long> inUse;
    std::optional<long long> hardLimit;
};

// What an inquiry decoded, as the reports show it.
class Decoded {
public:
    virtual ~Decoded() = default;
    // The JSON document's "decoded".
    virtual Tree tree() const = 0;
    // The decoded summary, each line indented by three blanks.
    virtual std::string summary() const = 0;
    // The result is a set of bits (shown in hex too).
    virtual bool resultIsBits() const { return false; }
    // The stored keys' inquiry: the keys its readers took, and the
    // licences of every key of a type they take.
    virtual bool readsKeys() const { return false; }
    virtual std::vector<ListedKey> listedKeys() const { return {}; }
    virtual std::vector<KeyLicences> licences() const { return {}; }
    // The key document's bytes the run judged, as the inquiry took them
    // (null: it took none).
    virtual const TakenDocument* judgedDocument() const { return nullptr; }
    // The values that name a machine, a user or a site.
    virtual void sensitive(std::vector<Sensitive>&) const {}
    // Those values replaced by their tags, here and in the record's
    // arguments the area gave.
    virtual void redact(InquiryRecord&, const Redactor&) {}
};

template <class T>
class DecodedAs : public Decoded {
public:
    explicit DecodedAs(T decoded) : value(std::move(decoded)) {}
    T value;
};

// One inquiry as run: its record, its area, what it decoded.
struct InquiryOutcome : InquiryRecord {
    Area area = nullptr;
    std::shared_ptr<Decoded> decoded;
    std::string checkFailed;  // what its decoding threw; empty: nothing
};

// The decoded value of an outcome of the area that made it as a `D`.
template <class D>
const auto& DecodedIn(const InquiryOutcome& outcome) {
    return static_cast<const D&>(*outcome.decoded).value;
}

// What the role and the other areas' texts take from an area.
struct RunFacts {
    bool keysServerInstalled = false;    // its state can be asked, or it is there unreadable
    std::optional<std::string> khxHost;  // KHX_HOST as read; empty: not set
    std::string serverHost;              // the key server asked, as given
    bool serverHostUsable = true;        // false: found not to resolve
    bool serverAsked = false;
    bool serverFinished = true;
};

// An area's outcomes of the run gathered into what its rules judge.
class Gathered {
public:
    virtual ~Gathered() = default;
    virtual void tell(RunFacts&) const {}
    virtual AreaVerdict judge(const RuleContext& context) const = 0;
    // `context` is to outlive the lookup.
    virtual PlaceholderLookup placeholders(const RuleContext& context) const = 0;
    virtual std::vector<std::string> details(const RuleContext& context) const = 0;
};

template <class F>
class GatheredAs : public Gathered {
public:
    using Tell = void (*)(const F&, RunFacts&);
    GatheredAs(const AreaRules<F>& rules, F gathered, Tell tell = nullptr)
        : findings(std::move(gathered)), rules_(rules), tell_(tell) {}

    void tell(RunFacts& facts) const override {
        if (tell_ != nullptr) tell_(findings, facts);
    }
    AreaVerdict judge(const RuleContext& context) const override { return JudgeArea(rules_, findings, context); }
    PlaceholderLookup placeholders(const RuleContext& context) const override {
        return LookupIn(rules_.placeholders, findings, context);
    }
    std::vector<std::string> details(const RuleContext& context) const override {
        return rules_.details(findings, context);
    }

    F findings;

private:
    const AreaRules<F>& rules_;
    Tell tell_;
};

// An area's rule as its table gives it.
struct DoctorRule {
    const char* id;
    Area area;
    std::optional<Verdict> byRole[3];
    const char* reason;
    const char* fix;
};

template <class F>
void ListRules(std::vector<DoctorRule>& list, const AreaRules<F>& area) {
    for (const Rule<F>& rule : area.rules) {
        list.push_back({rule.id, area.area, {rule.byRole[0], rule.byRole[1], rule.byRole[2]}, rule.reason, rule.fix});
    }
}

// One inquiry an area runs for a step of the plan.
struct InquiryStep {
    Step step;
    InquiryOutcome (*run)(Session& session, const InquiryRequest& request, PlanState& plan);
};

struct AreaSpec {
    Area area;
    TableView<InquiryStep> steps;
    // Its outcomes of the run, in their order (none where it was not asked).
    std::unique_ptr<Gathered> (*gather)(const std::vector<const InquiryOutcome*>& outcomes);
    // Its rule table.
    void (*rules)(std::vector<DoctorRule>& list);
    // Its inquiries' notes join its verdict's details.
    bool notesInDetails = true;
};

// The steps of one inquiry (Inquire) with its decoding guarded: what it
// throws is kept in the outcome, and the run goes on.
template <class A>
class GuardedDecoding {
public:
    GuardedDecoding(A& inquiry, std::string& failed) : inquiry_(inquiry), failed_(failed) {}
    auto record() const { return inquiry_.record(); }
    auto findings() const { return inquiry_.findings(); }
    bool bind(Session& session, InquiryRecord& record) { return inquiry_.bind(session, record); }
    std::string prepare() { return inquiry_.prepare(); }
    int call() { return inquiry_.call(); }
    template <class F>
    void decode(InquiryRecord& record, F& findings) {
        try {
            inquiry_.decode(record, findings);
        } catch (const std::exception& thrown) {
            failed_ = std::string("decoding the ") + record.inquiry + " inquiry: " + thrown.what();
        } catch (...) {
            failed_ = std::string("decoding the ") + record.inquiry + " inquiry: an exception of no known type";
        }
    }

private:
    A& inquiry_;
    std::string& failed_;
};

// The outcome of `inquired`, its findings kept as a `D`.
template <class D, class F>
InquiryOutcome OutcomeOf(Area area, Inquired<F> inquired, std::string checkFailed = {}) {
    InquiryOutcome outcome;
    static_cast<InquiryRecord&>(outcome) = std::move(inquired.record);
    outcome.area = area;
    outcome.decoded = std::make_shared<D>(std::move(inquired.findings));
    outcome.checkFailed = std::move(checkFailed);
    return outcome;
}

// Runs `inquiry` through Inquire, its decoding guarded.
template <class D, class A>
InquiryOutcome Ask(Session& session, Area area, A& inquiry) {
    std::string failed;
    GuardedDecoding<A> guarded(inquiry, failed);
    auto inquired = Inquire(session, guarded);
    return OutcomeOf<D>(area, std::move(inquired), std::move(failed));
}

// The last outcome's value, as a `D` holds it, or `T{}` where the area was not asked.
template <class D, class T>
T LastDecoded(const std::vector<const InquiryOutcome*>& outcomes) {
    return outcomes.empty() ? T{} : DecodedIn<D>(*outcomes.back());
}

}  // namespace diag
