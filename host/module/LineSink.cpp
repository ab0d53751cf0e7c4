#include "LineSink.h"

#include <utility>

#include "AnsiText.h"

namespace diag {
LineSink::LineSink(rig::SetSinkFn setSink, bool alsoLog, Listener listener) : setSink_(setSink), gate_(new Gate) {
    // Set before registering, since a record may arrive at once.
    gate_->listener = std::move(listener);
    setSink_(&LineSink::Receive, gate_, alsoLog ? VESTRIAL_SINK_AND_LOG : VESTRIAL_SINK_ONLY);
}

LineSink::~LineSink() {
    {
        // The inner block releases the lock before the gate, which holds the mutex, is deleted.
        const std::lock_guard<std::mutex> lock(gate_->mutex);
        if (gate_->closed) return;  // left to the process's end
    }
    setSink_(nullptr, nullptr, VESTRIAL_SINK_ONLY);
    delete gate_;
}

std::vector<ModuleLine> LineSink::take() {
    const std::lock_guard<std::mutex> lock(gate_->mutex);
    return std::exchange(gate_->lines, {});
}

void LineSink::close() {
    const std::lock_guard<std::mutex> lock(gate_->mutex);
    gate_->closed = true;
}

int __cdecl LineSink::Receive(void* context, const VestrialRecord* record) {
    // Nothing may be thrown back through vestrial.dll into the module.
    try {
        auto* gate = static_cast<Gate*>(context);
        const std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->closed || record->kind != VESTRIAL_RECORD_LINE) return 0;
        ModuleLine line{record->level, AnsiText::AsGiven(record->text).utf8(), AnsiText::AsGiven(record->tag).utf8(),
                        AnsiText::AsGiven(record->version).utf8()};
        if (gate->listener) gate->listener(line);
        gate->lines.push_back(std::move(line));
        return 0;
    } catch (...) {
        return 1;
    }
}

}  // namespace diag
