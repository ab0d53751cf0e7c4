// Owner of a runtime stream (FILE*), apart from the system owners so that
// code using only the C runtime needs no Windows header.
#pragma once

#include <cstdio>

#include "UniqueAny.h"

namespace owners {

struct StreamTraits {
    using type = FILE*;
    static type invalid() { return nullptr; }
    static void close(type f) { (void)std::fclose(f); }  // an owner has no caller to tell
};

}  // namespace owners

using UniqueStream = UniqueAny<owners::StreamTraits>;
