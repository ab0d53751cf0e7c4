/*
 * Builds the XML key document and checks it against what its readers can take. ParseKeyOption
 * fills a SimKey from a colon-separated option, KeyDocument renders the version and the keys as
 * text, and ReaderWarnings measures that same rendering against the readers' limits. The warnings
 * only inform: KeyDocument still writes a key that is too long or of an unknown type. Parsing,
 * type lookup and warnings share one table of key types, so they agree on which types are known.
 */
#include "SimKeys.h"

#include <cstring>

#include "tessary.h"

namespace sim {
namespace {

const TessaryKeyType kTypes[] = TESSARY_KEY_TYPES;

// The widths of the module's key record, terminator excluded.
struct FieldLimit {
    const char* name;  // the element's
    // A pointer to member, so that one loop in ReaderWarnings can check the different fields of a
    // key.
    std::string SimKey::*field;
    std::size_t longest;
};
const FieldLimit kFieldLimits[] = {
    {"SerialNumber", &SimKey::serialNumber, 8},
    {"HardLimit", &SimKey::hardLimit, 11},
    {"LicenseInUse", &SimKey::licenseInUse, 1},
    {"PartNumber", &SimKey::partNumber, 9},
};

// After the first, the readers take an element only when it ends within
// the piece they read behind the one before (longer for Vantorix).
constexpr std::size_t kFirstPiece = TESSARY_FIRST_PIECE_SIZE;
constexpr std::size_t kLaterPiece = TESSARY_OTHER_PIECE_SIZE;
constexpr std::size_t kVantorixPiece = TESSARY_VANTORIX_PIECE_SIZE;
constexpr std::size_t kRecordCapacity = TESSARY_KEY_RECORDS;
// One less than the buffer, for the terminator. The warning spells its limit out as 9 characters,
// so that text must change along with this size.
constexpr std::size_t kVersionRoom = TESSARY_VERSION_TEXT_SIZE - 1;

// "0 (VTX), 1 (ZDL), 3 (ZQW)": the KeyType texts the readers take, and the
// codes they stand for.
std::string TypeList() {
    std::string list;
    for (const TessaryKeyType& type : kTypes) {
        list += (list.empty() ? "" : ", ") + std::string(type.keyType) + " (" + type.typeCode + ")";
    }
    return list;
}

std::string Bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string Element(const char* name, const std::string& value) {
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

// ReaderWarnings takes its lengths from this function, so an element added here counts against the
// piece sizes at once.
std::string KeyDetails(const SimKey& key) {
    return "<KeyDetails>" + Element("KeyType", key.keyType) + Element("SerialNumber", key.serialNumber) +
           Element("HardLimit", key.hardLimit) + Element("LicenseInUse", key.licenseInUse) +
           Element("PartNumber", key.partNumber) + "</KeyDetails>";
}

// Empty parts are kept, a trailing one included: "VTX:1:::" gives five parts, the last three
// empty, and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

}  // namespace

// Looks up by KeyType text, not by code: "0" gives "VTX". An empty result means the type is
// unknown, which is how ReaderWarnings tests for it.
std::string TypeCodeFor(const std::string& keyType) {
    for (const TessaryKeyType& type : kTypes) {
        if (keyType == type.keyType) return type.typeCode;
    }
    return {};
}

// A wrong number of fields leaves the key untouched; later failures leave it partly filled, so it
// is usable only after true.
bool ParseKeyOption(const std::string& option, SimKey& key, std::string& error) {
    const std::vector<std::string> parts = Split(option, ':');
    if (parts.size() != 5) {
        error = "a key is TYPE:SERIAL:HARDLIMIT:INUSE:PART, five fields: \"" + option + "\"";
        return false;
    }
    key.keyType = parts[0];
    // A code is replaced by its KeyType text, so "VTX" is stored as "0". Other text stays as
    // given: a type the readers do not know passes here and is only mentioned by ReaderWarnings.
    for (const TessaryKeyType& type : kTypes) {
        if (parts[0] == type.typeCode) key.keyType = type.keyType;
    }
    if (key.keyType.empty() || key.keyType.find_first_of("<>&") != std::string::npos) {
        error = "a key type is VTX, ZDL, ZQW or a KeyType text: \"" + option + "\"";
        return false;
    }
    key.serialNumber = parts[1];
    key.hardLimit = parts[2];
    key.licenseInUse = parts[3];
    key.partNumber = parts[4];
    for (const std::string& value : parts) {
        // The readers take texts verbatim: markup in a value would be another element.
        if (value.find_first_of("<>") != std::string::npos) {
            error = "a key's values hold no < or >: \"" + option + "\"";
            return false;
        }
    }
    return true;
}

std::string KeyDocument(const std::string& serverVersion, const std::vector<SimKey>& keys) {
    // Line feeds only: the readers count positions in the text that the
    // runtime delivers, which drops the CR of a CR LF.
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeysInfo>\n";
    document += Element("ServerVersion", serverVersion) + "\n";
    for (const SimKey& key : keys) document += KeyDetails(key) + "\n";
    document += "</KeysInfo>\n";
    return document;
}

std::vector<std::string> ReaderWarnings(const std::string& serverVersion, const std::vector<SimKey>& keys) {
    std::vector<std::string> warnings;
    if (serverVersion.size() > kVersionRoom) {
        warnings.push_back("the server version \"" + serverVersion + "\" is longer than the 9 characters ProdSrvVer delivers");
    }
    if (keys.size() > kRecordCapacity) warnings.push_back("the readers take ten keys at most");
    // The first element must end within the first piece.
    if (!keys.empty()) {
        // The first key alone is enough: further keys are written behind it and do not move its
        // end.
        const std::string document = KeyDocument(serverVersion, {keys[0]});
        // find gives the start of the closing tag; adding the tag's length makes this the number
        // of bytes up to and including it. An end exactly at the piece size still fits.
        const std::size_t firstEnd = document.find("</KeyDetails>") + std::strlen("</KeyDetails>");
        if (firstEnd > kFirstPiece) {
            warnings.push_back("key 1 (" + keys[0].serialNumber + "): it ends after the first " +
                               std::to_string(kFirstPiece) + " bytes, beyond the readers' first piece");
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const SimKey& key = keys[i];
        const std::string which = "key " + std::to_string(i + 1) + " (" + key.serialNumber + ")";
        if (TypeCodeFor(key.keyType).empty()) {
            warnings.push_back(which + ": KeyType \"" + key.keyType + "\" is none of " + TypeList() +
                               "; the readers skip it");
        }
        for (const FieldLimit& limit : kFieldLimits) {
            const std::string& value = key.*limit.field;
            // A value of exactly the longest size passes: a serial number of 8 characters is fine,
            // one of 9 is reported.
            if (value.size() > limit.longest) {
                warnings.push_back(which + ": " + limit.name + " \"" + value + "\" is " + Bytes(value.size()) +
                                   " long; the module's record keeps " + Bytes(limit.longest));
            }
        }
        const std::size_t length = KeyDetails(key).size() + 1;  // with the line feed before it
        // The first key is left out because it was measured against the first piece above. The
        // Vantorix part is added to the message only when the element exceeds that piece too.
        if (i > 0 && length > kLaterPiece) {
            warnings.push_back(which + ": its element (" + std::to_string(length) +
                               " bytes with the line feed) is longer than the " + std::to_string(kLaterPiece) +
                               "-byte piece the readers read for other key types than Vantorix" +
                               (length > kVantorixPiece
                                    ? " and than the " + std::to_string(kVantorixPiece) + "-byte piece for Vantorix"
                                    : ""));
        }
    }
    return warnings;
}

}  // namespace sim
