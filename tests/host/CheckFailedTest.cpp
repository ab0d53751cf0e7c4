// An area whose check throws becomes a verdict of its own, and the run goes
// on: the real module's inquiries run through the list of areas, the
// KHX_HOST area's step replaced, in the list the test runs, by the same
// inquiry whose decoding throws.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Doctor.h"
#include "EnvironmentArea.h"
#include "ModuleConsole.h"
#include "ModuleLibrary.h"
#include "Plan.h"
#include "Session.h"
#include "tessary.h"

namespace {

// GetEnvironmentVar, asked as the area asks it; its decoding throws.
class ThrowingEnvironment {
public:
    static diag::InquiryRecord record() {
        diag::InquiryRecord record;
        record.inquiry = "env";
        return record;
    }
    static diag::EnvironmentValue findings() { return {}; }
    bool bind(diag::Session& session, diag::InquiryRecord& record) { return session.bind(record, export_); }
    static std::string prepare() { return {}; }
    int call() const { return export_.function(nullptr); }
    static void decode(diag::InquiryRecord&, diag::EnvironmentValue&) {
        throw std::runtime_error("planted: the line cannot be read");
    }

private:
    diag::Export<TessaryGetEnvironmentVarFn> export_{rig::kGetEnvironmentVarExport};
};

class Shown : public diag::DecodedAs<diag::EnvironmentValue> {
public:
    using DecodedAs::DecodedAs;
    diag::Tree tree() const override { return {}; }
    std::string summary() const override { return {}; }
};

diag::InquiryOutcome AskThrowing(diag::Session& session, const diag::InquiryRequest&, diag::PlanState&) {
    ThrowingEnvironment inquiry;
    return diag::Ask<Shown>(session, diag::EnvironmentArea().area, inquiry);
}

const diag::InquiryStep kThrowingStep[] = {{diag::Step::Environment, &AskThrowing}};

const diag::AreaVerdict* VerdictOf(const diag::Judgement& judgement, const char* area) {
    for (const diag::AreaVerdict& verdict : judgement.verdicts) {
        if (std::string(diag::AreaId(verdict.area)) == area) return verdict.area != nullptr ? &verdict : nullptr;
    }
    return nullptr;
}

TEST(CheckFailed, AThrowingDecodingIsTheAreasVerdictAndTheOtherAreasAreJudged) {
    // The list of areas, the KHX_HOST area's step throwing.
    diag::AreaSpec throwing = diag::EnvironmentArea();
    throwing.steps = diag::ViewOf(kThrowingStep);
    diag::AreaSpecs areas = diag::Areas();
    for (const diag::AreaSpec*& area : areas) area = area->area == throwing.area ? &throwing : area;

    const diag::TessaryLibrary library;
    ASSERT_TRUE(library.loaded());
    diag::Options options;
    options.steps = {diag::Step::Drivers,     diag::Step::Parallel,    diag::Step::Usb,    diag::Step::ProtectionService,
                     diag::Step::KeysService, diag::Step::Environment, diag::Step::Server, diag::Step::Keys};
    options.offline = true;  // no server: the areas judge what is on the machine
    options.keyType = TESSARY_VANTORIX_KEY_TYPE;
    diag::ModuleConsole console;
    diag::InquiryObserver quiet;
    diag::Session session(library, console, quiet, false);
    const std::vector<diag::InquiryOutcome> outcomes =
        diag::RunInquiries(session, options, [](const diag::InquiryOutcome&) {}, {}, areas);
    ASSERT_EQ(outcomes.size(), options.steps.size()) << "every inquiry of the plan ran or was skipped";

    const diag::Judgement judgement = diag::JudgeRun(outcomes, "local", {}, areas);
    ASSERT_EQ(judgement.verdicts.size(), 5u);
    const diag::AreaVerdict* environment = VerdictOf(judgement, "environment");
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->verdict, diag::Verdict::Failure);
    EXPECT_STREQ(environment->rule, "environment-check-failed");
    EXPECT_EQ(environment->reason, "the check itself failed: decoding the env inquiry: planted: the line cannot be read");
    EXPECT_FALSE(environment->fix.empty());
    EXPECT_TRUE(diag::AnyFailed(judgement.verdicts));
    // The other four are judged by their own rules, as without the throw.
    for (const char* area : {"drivers", "services", "server", "keys"}) {
        const diag::AreaVerdict* judged = VerdictOf(judgement, area);
        ASSERT_NE(judged, nullptr) << area;
        EXPECT_STRNE(judged->rule, judged->area->checkFailed) << area << ": " << judged->reason;
        EXPECT_EQ(judged->reason.find("the check itself failed"), std::string::npos) << area;
    }
    EXPECT_STREQ(VerdictOf(judgement, "server")->rule, "server-offline");
    EXPECT_STREQ(VerdictOf(judgement, "keys")->rule, "no-keys-read");
    // Its rule is one --ignore can name.
    bool listed = false;
    for (const diag::DoctorRule& rule : diag::DoctorRules()) listed = listed || std::string(rule.id) == "environment-check-failed";
    EXPECT_TRUE(listed);
}

}  // namespace
