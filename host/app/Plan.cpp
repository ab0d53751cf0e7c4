#include "Plan.h"

#include <cstdlib>
#include <optional>

#include "DriversArea.h"
#include "Encoding.h"
#include "EnvironmentArea.h"
#include "KeysArea.h"
#include "ServerArea.h"
#include "ServicesArea.h"
#include "ModuleContract.h"
#include "tessary.h"

namespace diag {
namespace {

// The address of this machine's own keys server.
constexpr char kOwnServer[] = "127.0.0.1";

class Plan {
public:
    Plan(Session& session, const Options& options) : session_(session), options_(options) {}

    InquiryOutcome run(Step step) {
        switch (step) {
            case Step::Drivers:
                return OutcomeOf(InquireDrivers(session_, DriverExport::Combined));
            case Step::Parallel:
                return OutcomeOf(InquireDrivers(session_, DriverExport::Parallel));
            case Step::Usb:
                return OutcomeOf(InquireDrivers(session_, DriverExport::Usb));
            case Step::ProtectionService:
                return OutcomeOf(InquireService(session_, AnsiText::FromUtf8(kProtectionServiceText)));
            case Step::KeysService: {
                InquiryOutcome outcome = OutcomeOf(InquireService(session_, AnsiText::FromUtf8(kKeysServiceText)));
                const auto* status = std::get_if<ServiceStatus>(&outcome.findings);
                keysServerRunning_ = status != nullptr && status->outcome == "state" && status->state == TESSARY_STATE_RUNNING;
                return outcome;
            }
            case Step::Service:
                return OutcomeOf(InquireService(session_, AnsiText::FromUtf8(options_.serviceText)));
            case Step::Environment:
                return OutcomeOf(InquireEnvironment(session_));
            case Step::Server:
                return server();
            case Step::Keys:
                return keys();
        }
        return OutcomeOf(ServerNotAsked(session_, "no such inquiry"));
    }

private:
    InquiryOutcome server() {
        if (options_.offline) return OutcomeOf(ServerNotAsked(session_, kOfflineRun));
        AnsiText host = AnsiText::FromUtf8(options_.serverHost);
        if (options_.serverFromEnvironment) {
            // The server the key clients of this machine are directed to, as
            // the module reads it.
            if (const std::optional<AnsiText> fromEnvironment = HostVariable()) host = *fromEnvironment;
        }
        // A key server's doctor asks the keys server of its own machine.
        const std::string chosen = host.empty() && options_.serverFromEnvironment ? OwnServerReason() : std::string();
        if (!chosen.empty()) host = AnsiText::FromUtf8(kOwnServer);
        if (host.empty()) {
            return OutcomeOf(ServerNotAsked(session_, "no key server to ask: give --server HOST, or set " TESSARY_HOST_VARIABLE));
        }
        InquiryOutcome outcome =
            OutcomeOf(InquireServer(session_, host, AnsiText::FromUtf8(options_.keyType), options_.timeoutSeconds));
        if (!chosen.empty()) outcome.notes.push_back(chosen);
        serverFinished_ = outcome.finished;
        storedDocument_ = outcome.ran && outcome.finished && outcome.result == TESSARY_SERVER_OK;
        if (storedDocument_) {
            const auto& answer = std::get<ServerAnswer>(outcome.findings);
            documentSource_ = "stored in this run from " + answer.source;
            runDocument_ = RunDocument{answer.stored, answer.storedReading,
                                       answer.serverVersion.value_or(std::string()), answer.reportedSerials};
        }
        return outcome;
    }

    // Why this run asks its own machine, or empty: no KHX_HOST, and either
    // --role server or the keys server found running by the services inquiry.
    std::string OwnServerReason() const {
        const std::string why = options_.role == "server"                        ? std::string("--role server")
                                : options_.role == "auto" && keysServerRunning_ ? std::string(TESSARY_KEYS_SERVICE " is running")
                                                                                : std::string();
        if (why.empty()) return {};
        return std::string(TESSARY_HOST_VARIABLE " names no key server: asked ") + kOwnServer +
               ", this machine's own keys server (" + why + ")";
    }

    InquiryOutcome keys() {
        if (options_.offline) return OutcomeOf(KeysNotAsked(session_, kOfflineRun));
        // In `all`, the readers read only a document this run has stored, so
        // that an old keyinfo.xml is never taken for the server's answer.
        // An inquiry still running may hold the document's lock, which the
        // readers would wait on.
        if (!serverFinished_) return OutcomeOf(KeysNotAsked(session_, "not read: the server inquiry did not finish"));
        if (options_.keysFromThisRun && !storedDocument_) {
            return OutcomeOf(KeysNotAsked(session_, "the server inquiry stored no keyinfo.xml in this run"));
        }
        // A --file is read as given; otherwise the document this run stored.
        const RunDocument* stored = options_.keysFile.empty() && runDocument_ ? &*runDocument_ : nullptr;
        return OutcomeOf(
            InquireKeys(session_, AnsiText::FromUtf8(options_.keyType), options_.keysFile, documentSource_, stored));
    }

    Session& session_;
    const Options& options_;
    bool storedDocument_ = false;
    std::string documentSource_;
    std::optional<RunDocument> runDocument_;
    bool serverFinished_ = true;
    bool keysServerRunning_ = false;  // as the services inquiry found it
};

}  // namespace

std::vector<InquiryOutcome> RunInquiries(Session& session, const Options& options, const Finished& finished,
                                         const Stopped& stopped) {
    Plan plan(session, options);
    std::vector<InquiryOutcome> outcomes;
    for (const Step step : options.steps) {
        if (stopped && stopped()) break;
        outcomes.push_back(plan.run(step));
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
