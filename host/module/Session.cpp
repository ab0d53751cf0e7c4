/*
 * Brackets each export call so that the lines and console text it produces end up in that
 * inquiry's record. start() clears leftovers and makes the record current, the sink's callback and
 * takeConsole() feed the observer, and collect() moves the lines into the record and lets go of
 * it.
 */
#include "Session.h"

namespace diag {

Session::Session(const TessaryLibrary& library, ModuleConsole& console, InquiryObserver& observer, bool alsoLog)
    : library_(library),
      console_(console),
      observer_(observer),
      sink_(library.setSink(), alsoLog, [this](const ModuleLine& line) {
          // Console text written before this line is shown before it.
          takeConsole();
          observer_.line(line);
      }) {}

void Session::takeConsole() {
    const std::string text = console_.drain();
    if (text.empty()) return;
    // Between inquiries no record is current, so such text reaches the observer only.
    if (current_ != nullptr) current_->console += text;
    observer_.console(text);
}

void Session::start(InquiryRecord& record) {
    takeConsole();  // nothing from an earlier inquiry is counted to this one
    sink_.take();
    current_ = &record;
    observer_.started(record);
    // Set last, so that clearing leftovers and the observer's opening output do not count towards
    // durationMs.
    started_ = std::chrono::steady_clock::now();
}

void Session::collect(InquiryRecord& record) {
    // Must come while current_ still points at this record, or the last console text would be
    // missing from it.
    takeConsole();
    record.lines = sink_.take();
    record.ran = true;
    const std::string lost = console_.lost();
    if (!lost.empty() && !consoleLostTold_) {
        consoleLostTold_ = true;
        record.notes.push_back("The module's console text was not captured (" + lost + "); it was set aside unread.");
    }
    record.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    current_ = nullptr;
}

void Session::abandon() { sink_.close(); }

void Session::skip(InquiryRecord& record) {
    record.ran = false;
    observer_.started(record);
}

}  // namespace diag
