// What every inquiry shares: the loaded module, the sink that collects its
// lines, the capture of its console output, and the observer that shows the
// inquiry as it runs (the live text report; nothing for JSON).
#pragma once

#include <string>

#include "Inquiry.h"
#include "ModuleConsole.h"
#include "ModuleLoader.h"
#include "ReportSink.h"

namespace diag {

class InquiryObserver {
public:
    virtual ~InquiryObserver() = default;
    virtual void started(const InquiryOutcome&) {}
    virtual void line(const ModuleLine&) {}
    virtual void console(const std::string&) {}
    virtual void finished(const InquiryOutcome&) {}
};

class Session {
public:
    Session(const TessaryLibrary& library, ModuleConsole& console, InquiryObserver& observer, bool alsoLog);

    // The export, or null after noting in `outcome` that it is missing.
    template <class F>
    F lookUp(InquiryOutcome& outcome, const char* exportName) {
        outcome.exportName = exportName;
        F function = library_.get<F>(exportName);
        if (function == nullptr) {
            outcome.skipped = "Tessary.dll has no export " + std::string(exportName);
            outcome.exportMissing = true;
        }
        return function;
    }
    // Around each export call: start shows the inquiry; collect takes the
    // lines and console text the call produced; finish shows the summary
    // once it is decoded.
    void start(InquiryOutcome& outcome);
    void collect(InquiryOutcome& outcome);
    void finish(InquiryOutcome& outcome);
    // An inquiry that did not run (a missing export, nothing to ask).
    void skip(InquiryOutcome& outcome);

private:
    void takeConsole();

    const TessaryLibrary& library_;
    ModuleConsole& console_;
    InquiryObserver& observer_;
    ReportSink sink_;
    InquiryOutcome* current_ = nullptr;
};

}  // namespace diag
