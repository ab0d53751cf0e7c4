// What the module's results mean, as data: the driver result bits, the
// service states, the server result codes, and the report lines whose
// presence the summaries decode. Texts quoted from the module are its own,
// byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace diag {

enum class DriverExport { Combined, Parallel, Usb };

struct DriverBitMeaning {
    int bit;
    const char* name;
    // What the bit says, for GetDriverStatus, GetParallelDriverStatus and
    // GetUSBDriverStatus; null where the export never sets it.
    const char* combined;
    const char* parallel;
    const char* usb;
};

struct ServiceStateMeaning {
    unsigned long state;
    const char* windowsName;
    const char* meaning;
};

struct ServerResultMeaning {
    int code;
    const char* name;
    const char* meaning;
};

extern const DriverBitMeaning kDriverBits[4];
extern const ServiceStateMeaning kServiceStates[7];
extern const ServerResultMeaning kServerResults[5];

const char* DriverBitMeaningFor(const DriverBitMeaning& bit, DriverExport which);
// Null when the state is not one Windows defines.
const ServiceStateMeaning* FindServiceState(unsigned long state);
const ServerResultMeaning* FindServerResult(int code);

// The module's own lines that the summaries look for.
extern const char kDeviceOpenedLine[];
extern const char kDeviceNotOpenedLine[];
extern const char kNotRegisteredLine[];
extern const char kDriverVersionPrefix[];
extern const char kStateLinePrefix[];

// The key-server services and how the module's GetServiceStatus chooses one
// from the first two characters of its text; the host names the service
// that a text selected.
struct ServiceIdentity {
    const char* serviceName;
    const char* cannotOpenLine;
};
extern const ServiceIdentity kProtectionServer;
extern const ServiceIdentity kKeysServer;
// Null when the text selects no service.
const ServiceIdentity* SelectedService(const std::string& text);

// The module's address storage leaves room for a server host of this length.
constexpr std::size_t kLongestServerHost = 36;

// A licence count (a hard limit, the licences in use) as a number; empty
// when the text is not a plain decimal one.
std::optional<long long> LicenceCount(const std::string& text);

// The key type codes, in the order of the server inquiry's counters.
extern const char* const kKeyTypeCodes[3];

// The document's KeyType texts and the codes the readers store for them;
// any other text gets no record.
struct KeyTypeMeaning {
    const char* keyType;
    const char* typeCode;
};
extern const KeyTypeMeaning kKeyTypes[3];
// Null for a KeyType text the readers do not take (compared whole).
const char* KeyTypeCodeFor(const std::string& keyType);

}  // namespace diag
