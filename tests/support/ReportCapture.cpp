/*
 * Turns the callbacks vestrial.dll makes into a list that a test can query. The constructor
 * registers the static sink with the object as its context; from then on each record is copied
 * under one critical section, which the accessors take as well, so threads may report while a test
 * reads. Readers get copies, not references into the growing list.
 */
#include "ReportCapture.h"

namespace testing_support {
namespace {

class Guard {
public:
    explicit Guard(CRITICAL_SECTION& cs) : cs_(cs) { ::EnterCriticalSection(&cs_); }
    ~Guard() { ::LeaveCriticalSection(&cs_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    CRITICAL_SECTION& cs_;
};

}  // namespace

ReportCapture::ReportCapture() {
    ::InitializeCriticalSection(&lock_);
    VestrialSetSink(&ReportCapture::Sink, this, VESTRIAL_SINK_ONLY);
}

ReportCapture::~ReportCapture() {
    // The sink goes first: one still running on another thread needs the lock that is deleted
    // next.
    VestrialSetSink(nullptr, nullptr, 0);
    ::DeleteCriticalSection(&lock_);
}

int __cdecl ReportCapture::Sink(void* context, const VestrialRecord* record) {
    auto* self = static_cast<ReportCapture*>(context);
    Guard guard(self->lock_);
    CapturedRecord copy;
    copy.kind = record->kind;
    copy.level = record->level;
    copy.text = record->text;
    copy.tag = record->tag;
    copy.version = record->version;
    copy.threadId = record->threadId;
    copy.sequence = record->sequence;
    self->records_.push_back(std::move(copy));
    // The record is kept above whatever is answered here, so a refused line still appears in
    // lines().
    return self->answer_;
}

std::vector<CapturedRecord> ReportCapture::records() const {
    Guard guard(lock_);
    return records_;
}

std::vector<std::string> ReportCapture::lines() const {
    Guard guard(lock_);
    std::vector<std::string> texts;
    for (const CapturedRecord& r : records_)
        if (r.kind == VESTRIAL_RECORD_LINE) texts.push_back(r.text);
    return texts;
}

int ReportCapture::sections() const {
    Guard guard(lock_);
    int n = 0;
    for (const CapturedRecord& r : records_) n += r.kind == VESTRIAL_RECORD_SECTION ? 1 : 0;
    return n;
}

void ReportCapture::clear() {
    Guard guard(lock_);
    records_.clear();
}

void ReportCapture::answer(int result) {
    Guard guard(lock_);
    answer_ = result;
}

}  // namespace testing_support
