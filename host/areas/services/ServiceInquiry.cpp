// service NAME: GetServiceStatus with the text as given.
#include "Encoding.h"
#include "ServicesArea.h"
#include "Summaries.h"
#include "SystemText.h"
#include "tessary.h"

namespace diag {
namespace {

// Asks the module for the status of one key-server service and turns its number and lines into
// words. InquireService wraps the text in a ServiceInquiry and passes it to Inquire; DecodeService
// then tells real states from failures, which share one number range, by the lines that came with
// them. SelectedService repeats the module's choice of service from the text, and the name pointer
// it yields travels in ServiceStatus to GatherService, which uses it to pick the findings to fill.
struct ServiceStateMeaning {
    unsigned long state;
    const char* windowsName;
    const char* meaning;
};

const ServiceStateMeaning kServiceStates[] = {
    {TESSARY_STATE_STOPPED, "SERVICE_STOPPED", "stopped"},
    {TESSARY_STATE_START_PENDING, "SERVICE_START_PENDING", "starting"},
    {TESSARY_STATE_STOP_PENDING, "SERVICE_STOP_PENDING", "stopping"},
    {TESSARY_STATE_RUNNING, "SERVICE_RUNNING", "running"},
    {TESSARY_STATE_CONTINUE_PENDING, "SERVICE_CONTINUE_PENDING", "continuing"},
    {TESSARY_STATE_PAUSE_PENDING, "SERVICE_PAUSE_PENDING", "pausing"},
    {TESSARY_STATE_PAUSED, "SERVICE_PAUSED", "paused"},
};

// Null when the state is not one Windows defines.
const ServiceStateMeaning* FindServiceState(unsigned long state) {
    // The result points into the static table, so callers may keep it.
    for (const ServiceStateMeaning& meaning : kServiceStates) {
        if (meaning.state == state) return &meaning;
    }
    return nullptr;
}

// The key-server services and how the module's GetServiceStatus chooses one
// from the first two characters of its text.
struct ServiceIdentity {
    // Also serves as identity: GatherService compares this pointer, not the characters.
    const char* serviceName;
    // The line the module reports when it cannot open this service; DecodeService looks for it to
    // tell "cannot-open" from "status-unreadable".
    const char* cannotOpenLine;
};
const ServiceIdentity kProtectionServer = {TESSARY_PROTECTION_SERVICE, TESSARY_PROTECTION_SERVICE_LABEL};
const ServiceIdentity kKeysServer = {TESSARY_KEYS_SERVICE, TESSARY_KEYS_SERVICE_LABEL};

// The terminator ends the loop before it is compared, so '\0' matches no set. SelectedService
// relies on this for texts shorter than two characters.
bool OneOf(char c, const char* set) {
    for (; *set != '\0'; ++set) {
        if (c == *set) return true;
    }
    return false;
}

// Null when the text selects no service.
const ServiceIdentity* SelectedService(const AnsiText& given) {
    // The first two bytes decide; S and U win over H in either place.
    const std::string& text = given.bytes();
    const char first = !text.empty() ? text[0] : '\0';
    const char second = text.size() > 1 ? text[1] : '\0';
    if (OneOf(first, "SUsu") || OneOf(second, "SUsu")) return &kProtectionServer;
    if (OneOf(first, "Hh") || OneOf(second, "Hh")) return &kKeysServer;
    return nullptr;
}

void DecodeState(const InquiryRecord& record, ServiceStatus& status) {
    // The cast matches the table's unsigned type; a negative result becomes a large number that no
    // row holds, and so reads as undefined.
    const ServiceStateMeaning* meaning = FindServiceState(static_cast<unsigned long>(record.result));
    // The rules compare this word exactly, here and for the other outcomes: a changed spelling
    // silently stops their rows from matching.
    status.outcome = "state";
    status.state = record.result;
    status.stateName = meaning != nullptr ? meaning->windowsName : "unknown";
    status.meaning = meaning != nullptr ? meaning->meaning : "a state Windows does not define";
}

class ServiceInquiry {
public:
    explicit ServiceInquiry(const AnsiText& text) : text_(text) {}

    InquiryRecord record() const {
        InquiryRecord record;
        record.inquiry = "service";
        record.arguments = {{"text", text_.utf8()}};
        return record;
    }
    ServiceStatus findings() const {
        ServiceStatus status;
        status.text = text_.utf8();
        const ServiceIdentity* service = SelectedService(text_);
        status.service = service != nullptr ? service->serviceName : nullptr;
        return status;
    }
    bool bind(Session& session, InquiryRecord& record) { return session.bind(record, status_); }
    static std::string prepare() { return {}; }
    int call() {
        argument_ = text_.bytes();  // the export takes a writable text
        return status_.function(&argument_[0]);
    }
    void decode(InquiryRecord& record, ServiceStatus& status) const { status = DecodeService(record, text_); }

private:
    AnsiText text_;
    std::string argument_;
    Export<TessaryGetServiceStatusFn> status_{rig::kGetServiceStatusExport};
};

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A service the module could not open: its line is the system's text for
// the error it got, which tells a service that is not there from one this
// user may not open.
// `moduleText` is the line as the host holds it, in UTF-8; the system's text
// is compared as the module's line carries it.
std::string AsTheModuleSaysIt(DWORD code) { return WithoutLineEnd(AnsiText::AsGiven(rig::SystemText(code)).utf8()); }

std::string CannotOpenMeaning(const std::string& moduleText) {
    const std::string said = WithoutLineEnd(moduleText);
    if (said == AsTheModuleSaysIt(ERROR_SERVICE_DOES_NOT_EXIST)) return "the service is not installed";
    if (said == AsTheModuleSaysIt(ERROR_ACCESS_DENIED)) return "the service is installed, but this user may not open it";
    return "the service cannot be opened: the module reported \"" + said + "\"";
}

}  // namespace

ServiceStatus DecodeService(InquiryRecord& record, const AnsiText& text) {
    ServiceStatus status;
    status.text = text.utf8();
    const ServiceIdentity* service = SelectedService(text);
    status.service = service != nullptr ? service->serviceName : nullptr;
    std::string stateLine;
    const bool stateReported = LineAfter(record.lines, TESSARY_LINE_SERVICE_STATE_PREFIX, stateLine) &&
                               !stateLine.empty();
    // A state line, or a number the failures do not explain, is a state.
    if (!stateReported && record.result == TESSARY_STATE_STOPPED) {
        // 1 is also the stopped state; only the missing state line tells.
        status.outcome = "manager-unavailable";
        status.meaning = "the service control manager could not be opened";
        record.notes.push_back(
            "The result 1 is the number of the stopped state too; here no state line came, so the service control "
            "manager could not be opened and nothing is known about the service.");
    } else if (!stateReported && record.result == TESSARY_SERVICE_NOT_SELECTED && record.lines.empty()) {
        status.outcome = "not-selected";
        status.meaning = "the text selects no service: its first two characters hold none of S, U, H (either case)";
    } else if (!stateReported && record.result == TESSARY_SERVICE_FAILED) {
        const bool notOpened = service != nullptr && HasLine(record.lines, service->cannotOpenLine);
        status.outcome = notOpened ? "cannot-open" : "status-unreadable";
        if (!record.lines.empty()) status.systemText = record.lines.back().text;
        status.meaning = notOpened ? CannotOpenMeaning(status.systemText.value_or(""))
                                   : "the service is there, but its status cannot be read";
    } else {
        DecodeState(record, status);
    }
    return status;
}

namespace {

class ServiceDecoded : public DecodedAs<ServiceStatus> {
public:
    using DecodedAs::DecodedAs;
    Tree tree() const override {
        const ServiceStatus& s = value;
        Tree decoded;
        decoded["service"] = s.service;
        decoded["outcome"] = s.outcome;
        if (s.state) {
            decoded["state"] = *s.state;
            decoded["stateName"] = s.stateName;
        }
        decoded["meaning"] = s.meaning;
        if (s.systemText) decoded["systemText"] = *s.systemText;
        return decoded;
    }
    std::string summary() const override {
        const ServiceStatus& s = value;
        std::string text = "   service: " + std::string(s.service == nullptr ? "none selected" : s.service);
        if (s.state) text += ", " + s.stateName;
        return text + ": " + s.meaning + "\n";
    }
};

InquiryOutcome AskService(Session& session, const AnsiText& text) {
    ServiceInquiry inquiry(text);
    return Ask<ServiceDecoded>(session, ServiceRules().area, inquiry);
}

InquiryOutcome AskProtectionServer(Session& session, const InquiryRequest&, PlanState&) {
    return AskService(session, AnsiText::FromUtf8(kProtectionServiceText));
}
InquiryOutcome AskKeysServer(Session& session, const InquiryRequest&, PlanState& plan) {
    InquiryOutcome outcome = AskService(session, AnsiText::FromUtf8(kKeysServiceText));
    const ServiceStatus& status = DecodedIn<ServiceDecoded>(outcome);
    plan.keysServerRunning = status.outcome == "state" && status.state == TESSARY_STATE_RUNNING;
    return outcome;
}
InquiryOutcome AskNamedService(Session& session, const InquiryRequest& request, PlanState&) {
    return AskService(session, AnsiText::FromUtf8(request.serviceText));
}

// Adds one service inquiry to the findings of the service its text selects.
void GatherService(ServicePair& services, const InquiryOutcome& record) {
    const ServiceStatus& status = DecodedIn<ServiceDecoded>(record);
    // The text as given picks the service, whether or not the inquiry ran.
    ServiceFindings* target = nullptr;
    if (status.service == kKeysServer.serviceName) target = &services.keysServer;
    if (status.service == kProtectionServer.serviceName) target = &services.protectionServer;
    if (target == nullptr) return;
    ServiceFindings& s = *target;
    NoteRun(s, record);
    if (!record.ran) return;
    s.outcome = status.outcome;
    s.state = status.state.value_or(0);
    s.stateName = status.stateName;
    s.meaning = status.meaning;
}

void TellRole(const ServicePair& services, RunFacts& facts) {
    const std::string& outcome = services.keysServer.outcome;
    facts.keysServerInstalled = outcome == "state" || outcome == "status-unreadable";
}

std::unique_ptr<Gathered> Gather(const std::vector<const InquiryOutcome*>& outcomes) {
    ServicePair services;
    for (const InquiryOutcome* outcome : outcomes) GatherService(services, *outcome);
    services.keysServer.name = TESSARY_KEYS_SERVICE;
    services.protectionServer.name = TESSARY_PROTECTION_SERVICE;
    return std::make_unique<GatheredAs<ServicePair>>(ServiceRules(), std::move(services), &TellRole);
}

void Rules(std::vector<DoctorRule>& list) { ListRules(list, ServiceRules()); }

const InquiryStep kSteps[] = {{Step::ProtectionService, &AskProtectionServer},
                              {Step::KeysService, &AskKeysServer},
                              {Step::Service, &AskNamedService}};

}  // namespace

const AreaSpec& ServicesArea() {
    static const AreaSpec entry = {ServiceRules().area, ViewOf(kSteps), &Gather, &Rules};
    return entry;
}

}  // namespace diag
