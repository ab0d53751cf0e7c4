// The fuzzers' one check: a broken property ends the run at once, where the
// fuzzer records the input.
#pragma once

#include <cstdlib>

namespace testing_support {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace testing_support
