// GetNetworkServerDetails: asks a network key server for its key information
// document, stores it as "keyinfo.xml", and reports the server's version and
// every key, counting the keys by type code.
#include <cstring>

#include "DocumentStore.h"
#include "KeyDocument.h"
#include "KeyRecord.h"
#include "LineText.h"
#include "ReportChannel.h"
#include "ServerAddress.h"
#include "WebFetch.h"
#include "tessary.h"

namespace tessary {

namespace {

// The key family chooses the server's port and the message for a server
// that has no document.
struct KeyFamily {
    const char* portPart;
    const char* noKeyLine;
};

constexpr char kVantorixName[] = TESSARY_VANTORIX_KEY_TYPE;
constexpr KeyFamily kVantorix = {":" TESSARY_STRINGIZE(TESSARY_VANTORIX_PORT) "/", TESSARY_LINE_NO_VANTORIX_KEY};
constexpr KeyFamily kQuorvane = {":" TESSARY_STRINGIZE(TESSARY_QUORVANE_PORT) "/", TESSARY_LINE_NO_QUORVANE_KEY};

const KeyFamily& ChooseFamily(const char* keyTypeName) {
    return std::strcmp(keyTypeName, kVantorixName) == 0 ? kVantorix : kQuorvane;
}

// The caller's three counters, one for each type code of kKeyTypeCodes, in
// its order; a null counter is left alone.
class KeyCounters {
public:
    KeyCounters(int* vtx, int* zdl, int* zqw) : counters_{vtx, zdl, zqw} {}

    void Clear() {
        for (int* counter : counters_) {
            if (counter != nullptr) *counter = 0;
        }
    }

    // Each code is compared on its own, the whole text exactly.
    void Count(const char* typeCode) {
        for (std::size_t i = 0; i < kCodes; ++i) {
            if (std::strcmp(typeCode, kKeyTypeCodes[i].typeCode) == 0 && counters_[i] != nullptr) ++*counters_[i];
        }
    }

private:
    static constexpr std::size_t kCodes = sizeof kKeyTypeCodes / sizeof kKeyTypeCodes[0];
    static_assert(kCodes == 3, "one counter for each of VTX, ZDL and ZQW");
    int* counters_[kCodes];
};

void ReportServerDetails(const char* keyTypeName, const char* version, const keyInfo* records, int count,
                         KeyCounters& counters) {
    // These lines go out without the flush of the runtime's streams.
    ReportLine(LineText::Format(TESSARY_LINE_SERVER_VERSION_PREFIX "%s" TESSARY_LINE_SERVER_VERSION_INFIX "%s", keyTypeName,
                                 version).c_str(), ModuleTag,
               Flush::No);
    ReportLine(TESSARY_LINE_KEYS_HEADING, ModuleTag, Flush::No);
    for (int i = 0; i < count && i < TESSARY_KEY_RECORDS; ++i) {
        const keyInfo& key = records[i];
        counters.Count(key.typeCode);
        const LineText line =
            LineText::Format(TESSARY_LINE_KEY_TYPE_LABEL "%s" TESSARY_LINE_HARD_LIMIT_LABEL "%s" TESSARY_LINE_SERIAL_LABEL "%s",
                             key.typeCode, key.hardLimit, key.serialNumber);
        ReportLine(line.c_str(), ModuleTag, Flush::No);
    }
}

}  // namespace

}  // namespace tessary

// The export, at global scope where tessary.h declares it.
using namespace tessary;

extern "C" int __cdecl GetNetworkServerDetails(char* keyTypeName, char* serverHost, int* vtxKeyCount,
                                               int* zdlKeyCount, int* zqwKeyCount) {
    char noText[1] = {};  // what a null text argument stands for
    char* const name = keyTypeName != nullptr ? keyTypeName : noText;
    const char* const host = serverHost != nullptr ? serverHost : noText;

    const InternetSession session;
    if (!session.IsConnected()) return TESSARY_SERVER_NOT_CONNECTED;

    const KeyFamily& family = ChooseFamily(name);
    const ServerAddresses addresses(host, family.portPart, kKeyDocumentName);
    KeyCounters counters(vtxKeyCount, zdlKeyCount, zqwKeyCount);
    counters.Clear();

    // The probe only shows that the server answers; its handle is closed on
    // every path below.
    const rig::UniqueInternetHandle probe = addresses.whole() ? session.OpenUrl(addresses.base()) : rig::UniqueInternetHandle();
    if (!probe) return TESSARY_SERVER_NO_ANSWER;
    const rig::UniqueInternetHandle document = session.OpenUrl(addresses.document());
    if (!document) {
        ReportLine(family.noKeyLine, ModuleTag, Flush::No);
        return TESSARY_SERVER_NO_DOCUMENT;
    }
    // Stored and read back before the first line: a host sink that calls
    // back into the module finds the document free again.
    StoredDocument stored;
    if (!StoreAndReadDocument(document.get(), name, stored)) return TESSARY_SERVER_NOT_STORED;
    ReportServerDetails(name, stored.version, stored.records, stored.count, counters);
    return TESSARY_SERVER_OK;
}
