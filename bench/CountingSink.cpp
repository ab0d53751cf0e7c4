/*
 * Counts the line records passed to a sink that is registered while the object lives; other kinds
 * are ignored.
 */
#include "CountingSink.h"

#include "vestrial.h"

namespace bench {
namespace {

int __cdecl Count(void* lines, const VestrialRecord* record) {
    if (record->kind == VESTRIAL_RECORD_LINE) ++*static_cast<unsigned long*>(lines);
    return 0;
}

}  // namespace

// The sink holds the address of lines_, so the object must not move before the destructor clears
// it.
CountingSink::CountingSink() { VestrialSetSink(&Count, &lines_, VESTRIAL_SINK_ONLY); }

CountingSink::~CountingSink() { VestrialSetSink(nullptr, nullptr, 0); }

}  // namespace bench
