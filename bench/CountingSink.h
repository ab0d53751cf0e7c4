// A sink on vestrial.dll that counts the records and folds their texts and
// tags into a digest, registered for the lifetime of the object: a report
// line then costs what the library and a quick host make it cost, not what
// writing it to a console or log would, and two runs that reported the same
// lines have the same digest.
#pragma once

namespace bench {

struct RecordCounts {
    unsigned long lines = 0;
    unsigned long sections = 0;
    unsigned long digest = 2166136261u;  // FNV-1a over every text and tag
};

class CountingSink {
public:
    CountingSink();
    ~CountingSink();
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;

    const RecordCounts& counts() const { return counts_; }
    void clear() { counts_ = RecordCounts{}; }

private:
    RecordCounts counts_;
};

}  // namespace bench
