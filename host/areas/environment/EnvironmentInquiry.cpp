// env: GetEnvironmentVar, the key server KHX_HOST directs key clients to.
#include "EnvironmentArea.h"
#include "ModuleContract.h"
#include "tessary.h"

namespace diag {
namespace {

// Asks the module which key server the variable names. Most methods are static because the only
// state is the bound export, which call() goes through, so bind() comes first.
class EnvironmentInquiry {
public:
    static InquiryRecord record() {
        InquiryRecord record;
        record.inquiry = "env";
        return record;
    }
    static EnvironmentValue findings() { return {}; }
    bool bind(Session& session, InquiryRecord& record) { return session.bind(record, environment_); }
    static std::string prepare() { return {}; }
    int call() const { return environment_.function(nullptr); }  // the argument is not read

    static void decode(InquiryRecord& record, EnvironmentValue& value) {
        // Whether the variable is set comes from the result, its text from the reported line. The
        // two can differ: set may be true while value is empty because no line came.
        value.set = record.result == TESSARY_ENVIRONMENT_REPORTED;
        value.value = ReportedHostVariable(record.lines);
        const std::string reported = value.value.value_or(std::string());
        // Both read the runtime's copy of the environment: a difference means
        // the line lost part of the value.
        const std::optional<AnsiText> own = HostVariable();
        // Compared only when both texts exist; a missing line is no shortened one. If the variable
        // holds "alpha,beta" and the line gives "alpha", the note quotes the whole value.
        if (own && value.value && reported != own->utf8()) {
            record.notes.push_back("The line does not carry the whole value; " + std::string(kHostVariable) + " is \"" +
                                   own->utf8() + "\".");
        }
    }

private:
    Export<TessaryGetEnvironmentVarFn> environment_{rig::kGetEnvironmentVarExport};
};

class EnvironmentDecoded : public DecodedAs<EnvironmentValue> {
public:
    using DecodedAs::DecodedAs;
    Tree tree() const override {
        Tree decoded;
        decoded["variable"] = value.variable;
        decoded["set"] = value.set;
        // Left out when no line came, even if set is true.
        if (value.value) decoded["value"] = *value.value;
        return decoded;
    }
    std::string summary() const override {
        // Goes by the result and not by the text, so a variable that is set but has no line shows
        // as "".
        if (!value.set) return "   " TESSARY_HOST_VARIABLE " is not set\n";
        return "   " TESSARY_HOST_VARIABLE " = \"" + value.value.value_or(std::string()) + "\"\n";
    }
    // The variable names the key server.
    void sensitive(std::vector<Sensitive>& values) const override {
        if (value.value) values.push_back({"host", *value.value});
        // The host's own reading is listed too, because the note from decode() quotes it in full
        // and it may be longer than the line's value.
        if (const std::optional<AnsiText> own = HostVariable()) values.push_back({"host", own->utf8()});
    }
    void redact(InquiryRecord&, const Redactor& redactor) override {
        // Replaces the stored value itself, so tree() and summary() both show the tag afterwards.
        // sensitive() has to be read before this, or it would list the tag in place of the name.
        if (value.value) value.value = redactor.tag("host", *value.value);
    }
};

InquiryOutcome AskEnvironment(Session& session, const InquiryRequest&, PlanState&) {
    EnvironmentInquiry inquiry;
    return Ask<EnvironmentDecoded>(session, EnvironmentRules().area, inquiry);
}

std::unique_ptr<Gathered> Gather(const std::vector<const InquiryOutcome*>& outcomes) {
    // The last inquiry counts if there were several.
    EnvironmentValue e = LastDecoded<EnvironmentDecoded, EnvironmentValue>(outcomes);
    if (!outcomes.empty()) {
        NoteRun(e, *outcomes.back());
        // Uses e.ran, so it must follow NoteRun: a value from an inquiry that did not run does not
        // count as set.
        e.set = e.ran && e.set;
    }
    return std::make_unique<GatheredAs<EnvironmentValue>>(
        EnvironmentRules(), e, [](const EnvironmentValue& value, RunFacts& facts) {
            // Passes the server name on to the facts of the run, where other areas can read it. An
            // unset variable leaves khxHost as it was; one that is set without a line makes it
            // empty.
            if (value.set) facts.khxHost = value.value.value_or(std::string());
        });
}

void Rules(std::vector<DoctorRule>& list) { ListRules(list, EnvironmentRules()); }

const InquiryStep kSteps[] = {{Step::Environment, &AskEnvironment}};

}  // namespace

const AreaSpec& EnvironmentArea() {
    static const AreaSpec entry = {EnvironmentRules().area, ViewOf(kSteps), &Gather, &Rules};
    return entry;
}

}  // namespace diag
