// Owners for the system's hashing (BCrypt) handles, apart so that only their
// users need bcrypt.h and bcrypt.lib. Each close keeps the thread's last
// error.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include "LastErrorKept.h"
#include "UniqueAny.h"

namespace rig {
namespace owners {

// BCryptOpenAlgorithmProvider's provider.
struct AlgorithmTraits {
    using type = BCRYPT_ALG_HANDLE;
    static type invalid() { return nullptr; }
    static void close(type h) {
        const LastErrorKept kept;
        ::BCryptCloseAlgorithmProvider(h, 0);
    }
};

// BCryptCreateHash's hash object; closed before its provider.
struct HashTraits {
    using type = BCRYPT_HASH_HANDLE;
    static type invalid() { return nullptr; }
    static void close(type h) {
        const LastErrorKept kept;
        ::BCryptDestroyHash(h);
    }
};

}  // namespace owners

using UniqueAlgorithm = UniqueAny<owners::AlgorithmTraits>;
using UniqueHash = UniqueAny<owners::HashTraits>;

}  // namespace rig
