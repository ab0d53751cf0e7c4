// What every inquiry shares: the loaded module, the sink that collects its
// lines, the capture of its console output, and the observer that shows the
// inquiry as it runs (the live text; nothing for JSON and doctor). Inquire
// holds the steps every inquiry takes; an area gives only its exports, its
// call and its decoding.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "InquiryRecord.h"
#include "LineSink.h"
#include "ModuleConsole.h"
#include "ModuleLibrary.h"

namespace diag {

class InquiryObserver {
public:
    virtual ~InquiryObserver() = default;
    // The inquiry begins, or did not run (`record.ran` is false then).
    virtual void started(const InquiryRecord&) {}
    virtual void line(const ModuleLine&) {}
    virtual void console(const std::string&) {}
};

// An export an inquiry calls: its name, and the function once looked up.
template <class F>
struct Export {
    const char* name;
    F function = nullptr;
};

class Session {
public:
    Session(const TessaryLibrary& library, ModuleConsole& console, InquiryObserver& observer, bool alsoLog);

    // Looks the exports up in turn; false, after noting in `record` the
    // first that is missing, when one is.
    template <class... F>
    bool bind(InquiryRecord& record, Export<F>&... exports) {
        return (lookUp(record, exports) && ...);
    }
    // Calls `call` (which returns the export's result) between the start
    // and the collection of the lines and console text it produced.
    template <class Call>
    void call(InquiryRecord& record, Call&& call) {
        start(record);
        record.result = std::forward<Call>(call)();
        collect(record);
    }
    // An inquiry that did not run (a missing export, nothing to ask).
    void skip(InquiryRecord& record);
    // The call in progress was given up while the module still runs it on
    // a thread of its own: whatever it sends from now on is dropped, and
    // nothing may unload the module before the process ends.
    void abandon();

private:
    template <class F>
    bool lookUp(InquiryRecord& record, Export<F>& wanted) {
        record.exports.push_back(wanted.name);
        wanted.function = library_.get<F>(wanted.name);
        if (wanted.function != nullptr) return true;
        record.skipped = "Tessary.dll has no export " + std::string(wanted.name);
        record.exportMissing = true;
        return false;
    }
    void start(InquiryRecord& record);
    void collect(InquiryRecord& record);
    void takeConsole();

    const TessaryLibrary& library_;
    ModuleConsole& console_;
    InquiryObserver& observer_;
    LineSink sink_;
    InquiryRecord* current_ = nullptr;
    std::chrono::steady_clock::time_point started_;
    bool consoleLostTold_ = false;  // the note on an uncaptured console, given once
};

// The steps of one inquiry. `Area` gives:
//   record()           the record with the inquiry's name and arguments,
//   findings()         the findings with what is known before the call,
//   bind(session, r)   its exports, through session.bind,
//   prepare()          why it cannot run (empty: it can),
//   call()             the export call, returning its result,
//   decode(r, f)       the findings from the record (adding its notes).
template <class Area>
auto Inquire(Session& session, Area& area) -> Inquired<decltype(area.findings())> {
    Inquired<decltype(area.findings())> done{area.record(), area.findings()};
    if (!area.bind(session, done.record)) {
        session.skip(done.record);
        return done;
    }
    done.record.skipped = area.prepare();
    if (!done.record.skipped.empty()) {
        session.skip(done.record);
        return done;
    }
    session.call(done.record, [&area] { return area.call(); });
    area.decode(done.record, done.findings);
    return done;
}

// An inquiry that did not run: nothing to ask. `Findings` as known before
// a call.
template <class Findings>
Inquired<Findings> NotAsked(Session& session, const char* inquiry, const std::string& why) {
    Inquired<Findings> skipped{};
    skipped.record.inquiry = inquiry;
    skipped.record.skipped = why;
    session.skip(skipped.record);
    return skipped;
}

}  // namespace diag
