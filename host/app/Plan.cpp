/*
 * Turns the list of steps into outcomes. The options are copied once into a request that every
 * inquiry gets, while a single PlanState is handed from one inquiry to the next, so the order of
 * the steps matters. Outcomes are collected in that same order.
 */
#include "Plan.h"

namespace diag {
namespace {

InquiryRequest RequestOf(const Options& options) {
    InquiryRequest request;
    request.serviceText = options.serviceText;
    request.serverHost = options.serverHost;
    request.serverFromEnvironment = options.serverFromEnvironment;
    request.keysFromThisRun = options.keysFromThisRun;
    request.keyType = options.keyType;
    request.keysFile = options.keysFile;
    request.offline = options.offline;
    request.timeoutSeconds = options.timeoutSeconds;
    request.role = options.role;
    return request;
}

// The inquiry of the area that answers `step`; null: none does.
const InquiryStep* StepIn(const AreaSpecs& areas, Step step) {
    for (const AreaSpec* area : areas) {
        for (const InquiryStep& inquiry : area->steps) {
            // The first area in the list that has the step wins.
            if (inquiry.step == step) return &inquiry;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<InquiryOutcome> RunInquiries(Session& session, const Options& options, const Finished& finished,
                                         const Stopped& stopped, const AreaSpecs& areas) {
    const InquiryRequest request = RequestOf(options);
    PlanState plan;
    std::vector<InquiryOutcome> outcomes;
    for (const Step step : options.steps) {
        // An empty std::function throws when called, so the default `stopped` is tested first.
        if (stopped && stopped()) break;
        const InquiryStep* inquiry = StepIn(areas, step);
        // A step that no area answers leaves no outcome and does not call `finished`.
        if (inquiry == nullptr) continue;
        outcomes.push_back(inquiry->run(session, request, plan));
        // The reference is good only during the call, since the next push_back may move the
        // outcomes.
        finished(outcomes.back());
    }
    return outcomes;
}

int ExitCodeFor(const std::vector<InquiryOutcome>& outcomes) {
    for (const InquiryOutcome& outcome : outcomes) {
        if (outcome.exportMissing) return kExitExportMissing;
    }
    return kExitRan;
}

}  // namespace diag
