// A sink on vestrial.dll that counts the lines, registered for the lifetime
// of the object: a report line then costs what the library and a quick host
// make it cost, not what writing it to a console or log would.
#pragma once

namespace bench {

class CountingSink {
public:
    CountingSink();
    ~CountingSink();
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;

    unsigned long lines() const { return lines_; }

private:
    unsigned long lines_ = 0;
};

}  // namespace bench
