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
    if (current_ != nullptr) current_->console += text;
    observer_.console(text);
}

void Session::start(InquiryOutcome& outcome) {
    takeConsole();  // nothing from an earlier inquiry is counted to this one
    sink_.take();
    current_ = &outcome;
    observer_.started(outcome);
}

void Session::collect(InquiryOutcome& outcome) {
    takeConsole();
    outcome.lines = sink_.take();
    outcome.ran = true;
    current_ = nullptr;
}

void Session::finish(InquiryOutcome& outcome) { observer_.finished(outcome); }

void Session::skip(InquiryOutcome& outcome) {
    outcome.ran = false;
    observer_.started(outcome);
    observer_.finished(outcome);
}

}  // namespace diag
