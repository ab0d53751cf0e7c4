/*
 * Turns the steps of a parsed command line into one outcome each, in the order given. RunInquiries
 * makes a single Plan for the run, and the Plan hands every step to the inquiry that does it. The
 * same Plan lives through all steps because the server step leaves word in it whether a document
 * was stored, which the keys step reads; in a run limited to its own document the server step must
 * therefore come first. ExitCodeFor then judges the finished outcomes.
 */
#include "Runner.h"

#include <cstdlib>

#include "Inquiries.h"

namespace diag {
namespace {

InquiryOutcome Skipped(Session& session, const char* inquiry, std::string why) {
    InquiryOutcome outcome;
    outcome.inquiry = inquiry;
    outcome.skipped = std::move(why);
    session.skip(outcome);
    return outcome;
}

class Plan {
public:
    Plan(Session& session, const Options& options) : session_(session), options_(options) {}

    InquiryOutcome run(Step step) {
        switch (step) {
            case Step::Drivers:
                return RunDrivers(session_, DriverExport::Combined);
            case Step::Parallel:
                return RunDrivers(session_, DriverExport::Parallel);
            case Step::Usb:
                return RunDrivers(session_, DriverExport::Usb);
            case Step::ProtectionService:
                return RunService(session_, kProtectionServiceText);
            case Step::KeysService:
                return RunService(session_, kKeysServiceText);
            case Step::Service:
                return RunService(session_, options_.serviceText);
            case Step::Environment:
                return RunEnvironment(session_);
            case Step::Server:
                return server();
            case Step::Keys:
                return keys();
        }
        return Skipped(session_, "unknown", "no such inquiry");
    }

private:
    InquiryOutcome server() {
        std::string host = options_.serverHost;
        if (options_.serverFromEnvironment) {
            // The server the key clients of this machine are directed to.
            const char* fromEnvironment = std::getenv("KHX_HOST");
            // An unset variable leaves the host from the command line; when that is empty too, the
            // inquiry is skipped below.
            if (fromEnvironment != nullptr) host = fromEnvironment;
        }
        if (host.empty()) {
            return Skipped(session_, "server", "no key server to ask: give --server HOST, or set KHX_HOST");
        }
        InquiryOutcome outcome = RunServer(session_, host, options_.keyType);
        // Set anew by each server step: a call that ran but returned another result leaves the
        // keys step nothing of this run to read.
        storedDocument_ = outcome.ran && outcome.result == TESSARY_SERVER_OK;
        return outcome;
    }

    InquiryOutcome keys() {
        // In `all`, the readers read only a document this run has stored, so
        // that an old keyinfo.xml is never taken for the server's answer.
        if (options_.keysFromThisRun && !storedDocument_) {
            return Skipped(session_, "keys", "the server inquiry stored no keyinfo.xml in this run");
        }
        return RunKeys(session_, options_.keyType, options_.keysFile);
    }

    Session& session_;
    const Options& options_;
    bool storedDocument_ = false;
};

}  // namespace

std::vector<InquiryOutcome> RunInquiries(Session& session, const Options& options) {
    Plan plan(session, options);
    std::vector<InquiryOutcome> outcomes;
    for (const Step step : options.steps) outcomes.push_back(plan.run(step));
    return outcomes;
}

int ExitCodeFor(const std::vector<InquiryOutcome>& outcomes) {
    // Only a missing export changes the exit code; an inquiry skipped for want of a server still
    // counts as 0.
    for (const InquiryOutcome& outcome : outcomes) {
        if (outcome.exportMissing) return kExitExportMissing;
    }
    return kExitRan;
}

}  // namespace diag
