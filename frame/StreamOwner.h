// Owner of a runtime stream (FILE*), apart from the system owners so that
// code using only the C runtime needs no Windows header.
#pragma once

#include <cstdio>

#include "UniqueAny.h"

namespace owners {

struct StreamTraits {
    using type = FILE*;
    static type invalid() { return nullptr; }
    static void close(type f) { std::fclose(f); }
};

}  // namespace owners

using UniqueStream = UniqueAny<owners::StreamTraits>;
