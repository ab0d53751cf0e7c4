// A sink on vestrial.dll that only counts, registered for the lifetime of
// the object: a report line then costs what the library and a quick host
// make it cost, not what writing it to a console or log would.
#pragma once

namespace bench {

struct RecordCounts {
    unsigned long lines = 0;
    unsigned long sections = 0;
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
