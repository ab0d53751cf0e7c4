// env: GetEnvironmentVar, the key server KHX_HOST directs key clients to.
#include <cstdlib>

#include "Encoding.h"
#include "Inquiries.h"

namespace diag {
namespace {

constexpr char kVariable[] = "KHX_HOST";
constexpr char kLinePrefix[] = "KHX HOST : ";

}  // namespace

InquiryOutcome RunEnvironment(Session& session) {
    InquiryOutcome outcome;
    outcome.inquiry = "env";
    const auto environment = session.lookUp<EnvironmentVarFn>(outcome, "GetEnvironmentVar");
    if (environment == nullptr) {
        session.skip(outcome);
        return outcome;
    }
    session.start(outcome);
    outcome.result = environment(nullptr);  // the argument is not read
    session.collect(outcome);
    Json& decoded = outcome.decoded;
    decoded["variable"] = kVariable;
    decoded["set"] = outcome.result == TESSARY_ENVIRONMENT_REPORTED;
    std::string reported;
    if (LineAfter(outcome.lines, kLinePrefix, reported)) decoded["value"] = reported;
    // Both read the runtime's copy of the environment: a difference means
    // the line lost part of the value.
    const char* own = std::getenv(kVariable);
    if (own != nullptr && decoded.contains("value") && reported != Utf8FromAnsi(own)) {
        outcome.notes.push_back("The line does not carry the whole value; KHX_HOST is \"" + Utf8FromAnsi(own) + "\".");
    }
    session.finish(outcome);
    return outcome;
}

}  // namespace diag
