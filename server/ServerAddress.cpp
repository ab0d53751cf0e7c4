#include "ServerAddress.h"

#include <cstring>

#include "tessary.h"

namespace tessary {

namespace {

constexpr char kScheme[] = TESSARY_ADDRESS_SCHEME;

}  // namespace

ServerAddresses::ServerAddresses(const char* serverHost, const char* portPart, const char* documentName)
    : base_(LineText::Format("%s%s%s", kScheme, serverHost, portPart)),
      document_(LineText::Format("%s%s", base_.c_str(), documentName)) {
    // LineText cuts a text it cannot get room for; a cut address would name
    // another server, so it must not be opened.
    const std::size_t baseLength = std::strlen(kScheme) + std::strlen(serverHost) + std::strlen(portPart);
    whole_ = std::strlen(base()) == baseLength && std::strlen(document()) == baseLength + std::strlen(documentName);
}

}  // namespace tessary
