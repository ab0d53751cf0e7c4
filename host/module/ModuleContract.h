// What the host predicts of Tessary.dll, each fact taken from the name
// tessary.h gives it: the lines the host reads back, the variable the
// environment inquiry reports, the driver inquiries' test for a 64-bit
// machine, and the port and addresses a server inquiry asks. The areas read
// the module through these alone; the conformance suite holds each one
// against the real module.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "InquiryRecord.h"
#include "tessary.h"

namespace diag {

// The KeyType texts the readers take and their codes, in the order of the
// server inquiry's counters.
inline constexpr TessaryKeyType kKeyTypes[TESSARY_KEY_TYPE_COUNT] = TESSARY_KEY_TYPES;

// The code the readers store for a KeyType text (compared whole); null for a
// text they do not take.
const char* KeyTypeCodeFor(const std::string& keyType);

// The variable GetEnvironmentVar reports, and the value its line carries;
// none without that line.
inline constexpr char kHostVariable[] = TESSARY_HOST_VARIABLE;
// The variable as the module reads it: the C runtime's copy; none when it is
// not set.
std::optional<AnsiText> HostVariable();
std::optional<std::string> ReportedHostVariable(const std::vector<ModuleLine>& lines);

// The port a server inquiry asks for this key type name (as given: only the
// exact Vantorix name asks its own port).
int PortFor(const AnsiText& keyType);
// The base address the inquiry opens first ("http://HOST:PORT/"), and the
// document's address after it, in UTF-8.
std::string BaseAddress(const AnsiText& host, const AnsiText& keyType);
std::string DocumentAddress(const AnsiText& host, const AnsiText& keyType);
// Whether the module opens the base address at all: it opens none longer
// than TESSARY_LONGEST_ADDRESS (counted before its escaping of characters
// an address may not hold, which only lengthens it).
bool AddressOpened(const AnsiText& host, const AnsiText& keyType);

// The server's version as the version line for `keyType` carries it; none
// without that line.
std::optional<std::string> ReportedServerVersion(const std::vector<ModuleLine>& lines, const std::string& keyType);
// The serial numbers of the key lines, in their order.
std::vector<std::string> ReportedSerials(const std::vector<ModuleLine>& lines);
// The label before a serial number in a key line.
inline constexpr char kSerialLabel[] = TESSARY_LINE_SERIAL_LABEL;

// The driver inquiries' test of a processor identifier for a 64-bit machine.
bool ModuleSees64Bit(const std::string& processorIdentifier);
// Its prefixes as a text names them: "AMD6, IA64 or EM64".
std::string SixtyFourBitPrefixes();

}  // namespace diag
