// The owner of a list getaddrinfo gave.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "UniqueAny.h"

namespace diag {

struct AddressListTraits {
    using type = addrinfo*;
    static type invalid() { return nullptr; }
    static void close(type list) { ::freeaddrinfo(list); }
};
using UniqueAddressList = UniqueAny<AddressListTraits>;

}  // namespace diag
