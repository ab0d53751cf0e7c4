// service NAME: GetServiceStatus with the text as given.
#include "Encoding.h"
#include "Inquiries.h"

namespace diag {
namespace {

// Empty both when no state line came and when nothing follows its prefix; DecodeService takes
// either as no state reported.
std::string StateLine(const InquiryOutcome& outcome) {
    std::string rest;
    return LineAfter(outcome.lines, kStateLinePrefix, rest) ? rest : std::string();
}

void DecodeState(InquiryOutcome& outcome) {
    const auto state = static_cast<unsigned long>(outcome.result);
    outcome.decoded["outcome"] = "state";
    outcome.decoded["state"] = outcome.result;
    const ServiceStateMeaning* meaning = FindServiceState(state);
    outcome.decoded["stateName"] = meaning != nullptr ? meaning->windowsName : "unknown";
    outcome.decoded["meaning"] = meaning != nullptr ? meaning->meaning : "a state Windows does not define";
}

}  // namespace

// Judges the result together with the lines the module sent, because the number alone is
// ambiguous. A state line settles it first; after that come the results that mean something else,
// and a number none of them claims is read as a state with no line to confirm it. With result 1
// and a state line the outcome is "state"; with result 1 and no such line it is
// "manager-unavailable".
void DecodeService(InquiryOutcome& outcome, const std::string& text) {
    const ServiceIdentity* service = SelectedService(text);
    Json& decoded = outcome.decoded;
    decoded["service"] = service != nullptr ? Json(service->serviceName) : Json(nullptr);
    const bool stateReported = !StateLine(outcome).empty();
    if (stateReported) {
        DecodeState(outcome);
    } else if (outcome.result == TESSARY_STATE_STOPPED) {
        // 1 is also the stopped state; only the missing state line tells.
        decoded["outcome"] = "manager-unavailable";
        decoded["meaning"] = "the service control manager could not be opened";
        outcome.notes.push_back(
            "The result 1 is the number of the stopped state too; here no state line came, so the service control "
            "manager could not be opened and nothing is known about the service.");
    } else if (outcome.result == TESSARY_SERVICE_NOT_SELECTED && outcome.lines.empty()) {
        decoded["outcome"] = "not-selected";
        decoded["meaning"] = "the text selects no service: its first two characters hold none of S, U, H (either case)";
    } else if (outcome.result == TESSARY_SERVICE_FAILED) {
        // The module's own line tells the two failures apart; with no service selected there is no
        // line to look for, and the failure counts as an unreadable status.
        const bool notOpened = service != nullptr && HasLine(outcome.lines, service->cannotOpenLine);
        decoded["outcome"] = notOpened ? "cannot-open" : "status-unreadable";
        decoded["meaning"] = notOpened ? "the service is not installed, or cannot be opened"
                                       : "the service is there, but its status cannot be read";
        // The last line sent is taken as the system's text for the failure.
        if (!outcome.lines.empty()) decoded["systemText"] = outcome.lines.back().text;
    } else {
        DecodeState(outcome);
    }
}

// DecodeService needs the lines that collect stores, so it runs after collect and before finish
// shows the summary.
InquiryOutcome RunService(Session& session, const std::string& text) {
    InquiryOutcome outcome;
    outcome.inquiry = "service";
    outcome.arguments = {{"text", Utf8FromAnsi(text)}};
    const auto status = session.lookUp<ServiceStatusFn>(outcome, "GetServiceStatus");
    if (status == nullptr) {
        session.skip(outcome);
        return outcome;
    }
    std::string argument = text;  // the export takes a writable text
    session.start(outcome);
    outcome.result = status(&argument[0]);
    session.collect(outcome);
    DecodeService(outcome, text);
    session.finish(outcome);
    return outcome;
}

}  // namespace diag
