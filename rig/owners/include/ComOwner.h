// Owner of one COM interface pointer (the host's XmlLite reader and its
// stream): released when it goes out of scope. The release keeps the
// thread's last error.
#pragma once

#include <unknwn.h>

#include "LastErrorKept.h"
#include "UniqueAny.h"

namespace rig {
namespace owners {

template <class Interface>
struct ComTraits {
    using type = Interface*;
    static type invalid() { return nullptr; }
    static void close(type p) {
        const LastErrorKept kept;
        p->Release();
    }
};

}  // namespace owners

template <class Interface>
using UniqueCom = UniqueAny<owners::ComTraits<Interface>>;

}  // namespace rig
