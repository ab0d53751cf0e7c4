#include "CountingSink.h"

#include "vestrial.h"

namespace bench {
namespace {

void Fold(unsigned long& digest, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) digest = (digest ^ static_cast<unsigned char>(*c)) * 16777619u;
    digest = (digest ^ 0xFFu) * 16777619u;  // the end of a text counts too
}

int __cdecl Count(void* context, const VestrialRecord* record) {
    auto* counts = static_cast<RecordCounts*>(context);
    Fold(counts->digest, record->text);
    Fold(counts->digest, record->tag);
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
