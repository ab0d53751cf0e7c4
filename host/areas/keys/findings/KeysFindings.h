// The stored keys area: what the readers (ProdSrvVer, ParseFile) took from
// a stored keyinfo.xml, set beside the document read in full, and the
// area's findings as the doctor judges them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace diag {

// A licence count: 64 bits unsigned, as large as a document can write one.
using LicenceNumber = unsigned long long;

// A key's licences as numbers (empty where the text is not a plain
// decimal one), and whether they are the record's or the document's.
struct LicenceUsage {
    std::optional<LicenceNumber> inUse;
    std::optional<LicenceNumber> hardLimit;
    const char* from = "readers";  // readers, or document: its whole values
};

// A key of the document, its values whole (UTF-8); `position` counts from 1.
struct DocumentValues {
    std::size_t position = 0;
    std::string keyType;
    std::string serialNumber;
    std::string hardLimit;
    std::string licenseInUse;
    std::string partNumber;
};

struct FieldCut {
    const char* field;  // serialNumber, hardLimit, licenseInUse, partNumber
    std::string why;
};

// One record ParseFile filled (UTF-8).
struct KeyRecord {
    std::string serialNumber;
    std::string typeCode;
    std::string hardLimit;
    std::string licenseInUse;
    std::string partNumber;
    LicenceUsage usage;  // what the doctor compares
    // Set beside the document read in full: false when it was not read.
    bool compared = false;
    std::optional<DocumentValues> document;  // the key it came from; empty: it matches none
    std::vector<FieldCut> cut;               // the fields it cut
};

// A key of the document that no record holds.
struct DroppedKey {
    DocumentValues key;
    const char* typeCode = nullptr;  // null: its KeyType is none the readers take
    const char* reason;              // unknown-type, beyond-tenth, ...
    std::string why;
    LicenceUsage usage;  // its licences, from the document
};

struct ReadingInFull {
    bool read = false;
    std::string failure;  // why it was not read
    // Refused for what it holds (nesting, a document type definition, a
    // comment too long, NUL bytes, two encodings), not for being cut short
    // or another kind of document, which the server area names.
    bool refusedInside = false;
    std::size_t keys = 0;      // every KeyDetails element
    std::size_t keysKept = 0;  // the first ones, whose values the host holds and lists
    std::optional<std::string> serverVersion;
};

struct VersionCut {
    std::string document;  // the whole version
    std::string why;
};

struct KeysReading {
    std::string keyType;  // the key type name given to ParseFile (UTF-8)
    std::string file;     // --file, as given; empty: keyinfo.xml in the working folder
    std::string document;  // the document read, by its full path
    std::string documentWritten;  // when it was last written, UTC; empty: not known
    // Where it came from: this run's server inquiry, with the address asked;
    // empty: stored before this run (keys alone).
    std::string documentSource;
    std::string serverVersion;  // as ProdSrvVer delivered it
    std::vector<KeyRecord> keys;
    std::array<int, 3> keyCounts = {0, 0, 0};  // the records by type code: VTX, ZDL, ZQW
    ReadingInFull fullReading;
    // With the document read in full: the keys no record holds, among the
    // document's first kMostKeptKeys, and how many there are in all.
    std::vector<DroppedKey> dropped;
    std::size_t droppedCount = 0;
    std::optional<VersionCut> serverVersionCut;
    std::string readersRefused;   // why the readers could not open the document; empty: they could
    std::string documentChanged;  // how it differs from what this run's server inquiry reported; empty: it does not
};

// One key's licences. The numbers are the document's whole values where
// its full reading found the key, else the record's; empty when the text
// is not a number.
struct KeyUsage {
    std::string serialNumber;
    std::string typeCode;
    std::string partNumber;
    std::optional<LicenceNumber> inUse;
    std::optional<LicenceNumber> hardLimit;
    std::string dropped;           // why the module's readers left it out; empty: they read it
    std::vector<std::string> cut;  // the fields the readers' record cut (serialNumber, ...)
};

struct KeysFindings {
    bool ran = false;
    bool exportMissing = false;
    std::string skipped;
    std::string documentSource;  // as KeysReading has it
    std::string documentChanged;  // as KeysReading has it
    std::string notReadInFull;    // why the host refused the document (ReadingInFull::refusedInside); empty: read
    std::vector<KeyUsage> keys;
    // The serial numbers the document lists for more than one key of a
    // type, "SERIAL (TYPE)", each once; the keys stay apart.
    std::vector<std::string> listedTwice;
    std::size_t unlistedKeys = 0;  // the document's keys beyond those it lists, neither listed nor judged
};

}  // namespace diag
