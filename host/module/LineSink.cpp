#include "LineSink.h"

#include <utility>

#include "Encoding.h"

namespace diag {
namespace {

const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

LineSink::LineSink(rig::SetSinkFn setSink, bool alsoLog, Listener listener)
    : setSink_(setSink), listener_(std::move(listener)) {
    setSink_(&LineSink::Receive, this, alsoLog ? VESTRIAL_SINK_AND_LOG : VESTRIAL_SINK_ONLY);
}

LineSink::~LineSink() { setSink_(nullptr, nullptr, VESTRIAL_SINK_ONLY); }

std::vector<ModuleLine> LineSink::take() { return std::exchange(lines_, {}); }

int __cdecl LineSink::Receive(void* context, const VestrialRecord* record) {
    // Nothing may be thrown back through vestrial.dll into the module.
    try {
        auto* self = static_cast<LineSink*>(context);
        if (record->kind != VESTRIAL_RECORD_LINE) {
            ++self->sections_;
            return 0;
        }
        ModuleLine line{record->level, Utf8FromAnsi(Text(record->text)), Utf8FromAnsi(Text(record->tag)),
                        Utf8FromAnsi(Text(record->version))};
        if (self->listener_) self->listener_(line);
        self->lines_.push_back(std::move(line));
        return 0;
    } catch (...) {
        return 1;
    }
}

}  // namespace diag
