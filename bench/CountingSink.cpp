#include "CountingSink.h"

#include "vestrial.h"

namespace bench {
namespace {

int __cdecl Count(void* context, const VestrialRecord* record) {
    auto* counts = static_cast<RecordCounts*>(context);
    if (record->kind == VESTRIAL_RECORD_SECTION)
        ++counts->sections;
    else
        ++counts->lines;
    return 0;
}

}  // namespace

CountingSink::CountingSink() { VestrialSetSink(&Count, &counts_, VESTRIAL_SINK_ONLY); }

CountingSink::~CountingSink() { VestrialSetSink(nullptr, nullptr, 0); }

}  // namespace bench
