// The fuzzers' one check: a broken property ends the run at once, where the
// fuzzer records the input.
#pragma once

#include <cstdlib>

namespace fuzz_document {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace fuzz_document
