#include "WindowView.h"

#include "TextRender.h"

namespace diag {

WindowView ViewOf(const RunResult& run) {
    WindowView view;
    if (!run.doctor) return view;
    for (const AreaVerdict& judged : run.doctor->verdicts) {
        view.rows.push_back({judged.verdict, AreaTitle(judged.area), DoctorAreaReason(judged),
                             DoctorAreaText(judged, run.outcomes, false, false), DoctorFixes(judged)});
    }
    view.role = DoctorRoleText(run.doctor->role);
    view.summary = DoctorSummary(run.doctor->verdicts);
    return view;
}

std::string CopiedText(const RunResult& run) {
    return run.doctor ? DoctorText(*run.doctor, run.outcomes, false, false) : std::string();
}

}  // namespace diag
