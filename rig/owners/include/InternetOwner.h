// Owner of one WinINet handle (the root, or an address opened under it):
// closed with InternetCloseHandle when it goes out of scope.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "LastErrorKept.h"
#include "UniqueAny.h"

namespace rig {
namespace owners {

struct InternetHandleTraits {
    using type = HINTERNET;
    static type invalid() { return nullptr; }
    static void close(type h) {
        const LastErrorKept kept;
        ::InternetCloseHandle(h);
    }
};

}  // namespace owners

using UniqueInternetHandle = UniqueAny<owners::InternetHandleTraits>;

}  // namespace rig
