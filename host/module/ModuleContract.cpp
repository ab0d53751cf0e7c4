#include "ModuleContract.h"

#include <cstdlib>

namespace diag {

const char* KeyTypeCodeFor(const std::string& keyType) {
    for (const TessaryKeyType& type : kKeyTypes) {
        if (keyType == type.keyType) return type.typeCode;
    }
    return nullptr;
}

std::optional<std::string> ReportedHostVariable(const std::vector<ModuleLine>& lines) {
    std::string value;
    if (!LineAfter(lines, TESSARY_LINE_HOST_VARIABLE_PREFIX, value)) return std::nullopt;
    return value;
}

std::optional<AnsiText> HostVariable() {
    const char* value = std::getenv(kHostVariable);
    if (value == nullptr) return std::nullopt;
    return AnsiText::AsGiven(value);
}

int PortFor(const AnsiText& keyType) {
    return keyType.bytes() == TESSARY_VANTORIX_KEY_TYPE ? TESSARY_VANTORIX_PORT : TESSARY_QUORVANE_PORT;
}

namespace {

std::string Address(const std::string& host, const AnsiText& keyType) {
    return TESSARY_ADDRESS_SCHEME + host + ":" + std::to_string(PortFor(keyType)) + "/";
}

}  // namespace

std::string BaseAddress(const AnsiText& host, const AnsiText& keyType) { return Address(host.utf8(), keyType); }

std::string DocumentAddress(const AnsiText& host, const AnsiText& keyType) {
    return BaseAddress(host, keyType) + TESSARY_KEY_DOCUMENT;
}

bool AddressOpened(const AnsiText& host, const AnsiText& keyType) {
    // Composed of the bytes the module composes it of.
    return Address(host.bytes(), keyType).size() <= TESSARY_LONGEST_ADDRESS;
}

std::optional<std::string> ReportedServerVersion(const std::vector<ModuleLine>& lines, const std::string& keyType) {
    std::string version;
    const std::string prefix = TESSARY_LINE_SERVER_VERSION_PREFIX + keyType + TESSARY_LINE_SERVER_VERSION_INFIX;
    if (!LineAfter(lines, prefix, version)) return std::nullopt;
    return version;
}

std::vector<std::string> ReportedSerials(const std::vector<ModuleLine>& lines) {
    static const std::string kLabel = kSerialLabel;
    std::vector<std::string> serials;
    for (const ModuleLine& line : lines) {
        const std::size_t at = line.text.rfind(kLabel);
        if (line.text.rfind(TESSARY_LINE_KEY_TYPE_LABEL, 0) == 0 && at != std::string::npos) {
            serials.push_back(line.text.substr(at + kLabel.size()));
        }
    }
    return serials;
}

namespace {

const char* const kSixtyFourBitPrefixes[TESSARY_SIXTY_FOUR_BIT_PREFIX_COUNT] = TESSARY_SIXTY_FOUR_BIT_PREFIXES;

}  // namespace

bool ModuleSees64Bit(const std::string& identifier) {
    for (const char* prefix : kSixtyFourBitPrefixes) {
        if (identifier.compare(0, TESSARY_MACHINE_PREFIX_LENGTH, prefix) == 0) return true;
    }
    return false;
}

std::string SixtyFourBitPrefixes() {
    std::string text;
    for (int i = 0; i < TESSARY_SIXTY_FOUR_BIT_PREFIX_COUNT; ++i) {
        const bool last = i + 1 == TESSARY_SIXTY_FOUR_BIT_PREFIX_COUNT;
        text += std::string(i == 0 ? "" : last ? " or " : ", ") + kSixtyFourBitPrefixes[i];
    }
    return text;
}

}  // namespace diag
