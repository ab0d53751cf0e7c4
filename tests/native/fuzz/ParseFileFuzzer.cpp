// ParseFile on any document: at most ten records, each field NUL-terminated
// within its width, a known type code, nothing written past the count.
#include <cstring>
#include <memory>
#include <string_view>

#include "FuzzDocument.h"
#include "tessary.h"

namespace {

using testing_support::Check;

constexpr unsigned char kUntouched = 0xA5;

bool Terminated(const char* field, std::size_t width) { return std::memchr(field, '\0', width) != nullptr; }

bool KnownTypeCode(const char* code) {
    return std::strcmp(code, TESSARY_TYPE_CODE_VTX) == 0 || std::strcmp(code, TESSARY_TYPE_CODE_ZDL) == 0 || std::strcmp(code, TESSARY_TYPE_CODE_ZQW) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testing_support::StoreDocument(data, size);
    // Both later piece sizes, without spending input bytes on the choice.
    char vantorix[] = TESSARY_VANTORIX_KEY_TYPE, other[] = "Quorvane";
    char* keyTypeName = size % 2 == 0 ? vantorix : other;

    // Exactly the host's ten records, so ASan sees a write past the array.
    std::unique_ptr<keyInfo[]> records(new keyInfo[TESSARY_KEY_RECORDS]);
    std::memset(records.get(), kUntouched, sizeof(keyInfo) * TESSARY_KEY_RECORDS);
    std::unique_ptr<int> count(new int(-1));
    Check(ParseFile(keyTypeName, records.get(), count.get()) == 0);

    Check(*count >= 0 && *count <= TESSARY_KEY_RECORDS);
    for (int i = 0; i < *count; ++i) {
        const keyInfo& r = records[i];
        Check(Terminated(r.serialNumber, sizeof r.serialNumber) && Terminated(r.hardLimit, sizeof r.hardLimit) &&
              Terminated(r.licenseInUse, sizeof r.licenseInUse) && Terminated(r.typeCode, sizeof r.typeCode) &&
              Terminated(r.partNumber, sizeof r.partNumber));
        Check(KnownTypeCode(r.typeCode));
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(records.get());
    for (std::size_t i = sizeof(keyInfo) * *count; i < sizeof(keyInfo) * TESSARY_KEY_RECORDS; ++i) {
        Check(bytes[i] == kUntouched);
    }
    return 0;
}
