// Owner of a runtime stream (FILE*), apart from the system owners so that
// code using only the C runtime needs no Windows header. Its close keeps
// errno, the runtime's own last error.
#pragma once

#include <cerrno>
#include <cstdio>

#include "UniqueAny.h"

namespace rig {
namespace owners {

struct StreamTraits {
    using type = FILE*;
    static type invalid() { return nullptr; }
    static void close(type f) {
        const int kept = errno;
        (void)std::fclose(f);  // an owner has no caller to tell
        errno = kept;
    }
};

}  // namespace owners

using UniqueStream = UniqueAny<owners::StreamTraits>;

}  // namespace rig
