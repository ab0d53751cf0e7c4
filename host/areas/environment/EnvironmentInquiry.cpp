// env: GetEnvironmentVar, the key server KHX_HOST directs key clients to.
#include "EnvironmentArea.h"
#include "ModuleContract.h"
#include "tessary.h"

namespace diag {
namespace {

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
        value.set = record.result == TESSARY_ENVIRONMENT_REPORTED;
        value.value = ReportedHostVariable(record.lines);
        const std::string reported = value.value.value_or(std::string());
        // Both read the runtime's copy of the environment: a difference means
        // the line lost part of the value.
        const std::optional<AnsiText> own = HostVariable();
        if (own && value.value && reported != own->utf8()) {
            record.notes.push_back("The line does not carry the whole value; " + std::string(kHostVariable) + " is \"" +
                                   own->utf8() + "\".");
        }
    }

private:
    Export<TessaryGetEnvironmentVarFn> environment_{rig::kGetEnvironmentVarExport};
};

}  // namespace

Inquired<EnvironmentValue> InquireEnvironment(Session& session) {
    EnvironmentInquiry inquiry;
    return Inquire(session, inquiry);
}

EnvironmentFindings GatherEnvironment(const InquiryRecord& record, const EnvironmentValue& value) {
    EnvironmentFindings e;
    NoteRun(e, record);
    e.set = record.ran && value.set;
    e.value = value.value.value_or(std::string());
    return e;
}

}  // namespace diag
