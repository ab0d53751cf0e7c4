// The keys a simulated server holds and the key information document made
// from them, in the layout the module's readers read: ServerVersion near the
// top, one KeyDetails element per line, then the closing KeysInfo tag.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct SimKey {
    std::string keyType;  // the document's KeyType text: "0", "1", "3" (or any other, to simulate)
    std::string serialNumber;
    std::string hardLimit;
    std::string licenseInUse;
    std::string partNumber;
};

// TYPE:SERIAL:HARDLIMIT:INUSE:PART, TYPE a code (VTX, ZDL, ZQW) or the
// KeyType text itself. False, with `error` set, when it is not one.
bool ParseKeySpec(const std::string& spec, SimKey& key, std::string& error);

// The type code the module stores for a KeyType text, or "" for none.
std::string TypeCodeFor(const std::string& keyType);

std::string KeyDocument(const std::string& serverVersion, const std::vector<SimKey>& keys);

// What the module's readers will not take from such a document as it is:
// values wider than the record's fields, elements longer than a later piece,
// keys beyond the tenth, unknown key types.
std::vector<std::string> ReaderWarnings(const std::string& serverVersion, const std::vector<SimKey>& keys);

}  // namespace sim
