#include "MachineTest.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

#include "tessary.h"

namespace tessary {

namespace {

constexpr char kIdentifierVariable[] = "%" TESSARY_MACHINE_VARIABLE "%";
constexpr DWORD kIdentifierRoom = 250;
constexpr std::size_t kPrefixLength = TESSARY_MACHINE_PREFIX_LENGTH;
constexpr const char* kSixtyFourBitPrefixes[] = TESSARY_SIXTY_FOUR_BIT_PREFIXES;

void TakePrefix(char (&prefix)[kPrefixLength + 1], const char* identifier) {
    std::size_t length = 0;
    while (length < kPrefixLength && identifier[length] != '\0') {
        prefix[length] = identifier[length];
        ++length;
    }
    prefix[length] = '\0';
}

// The first four characters of the identifier (fewer when it is shorter).
// An identifier longer than the room is expanded again into storage of its
// own size, so that the prefix never comes from an unfilled buffer.
void ReadMachinePrefix(char (&prefix)[kPrefixLength + 1]) {
    prefix[0] = '\0';
    char identifier[kIdentifierRoom];
    const DWORD needed = ::ExpandEnvironmentStringsA(kIdentifierVariable, identifier, kIdentifierRoom);
    if (needed == 0) return;
    if (needed <= kIdentifierRoom) {
        TakePrefix(prefix, identifier);
        return;
    }
    std::unique_ptr<char[]> longer(new (std::nothrow) char[needed]);
    if (!longer) return;
    const DWORD again = ::ExpandEnvironmentStringsA(kIdentifierVariable, longer.get(), needed);
    if (again != 0 && again <= needed) TakePrefix(prefix, longer.get());
}

}  // namespace

bool Is64BitMachine() {
    char prefix[kPrefixLength + 1];
    ReadMachinePrefix(prefix);
    for (const char* sixtyFour : kSixtyFourBitPrefixes) {
        if (std::strcmp(prefix, sixtyFour) == 0) return true;
    }
    return false;
}

}  // namespace tessary
