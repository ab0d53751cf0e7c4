// What the module's readers cut or dropped, key by key: the stored document
// read in full set beside the records ParseFile filled and the version
// ProdSrvVer delivered. The module is not changed; the host tells what it
// lost and why.
#include <algorithm>
#include <cstring>
#include <vector>

#include "DocumentText.h"
#include "Encoding.h"
#include "KeyTypes.h"
#include "KeysArea.h"
#include "ModuleContract.h"

namespace diag {
namespace {

// How the readers read: a first piece, then one piece per element, measured
// from the end of the element before it.
constexpr std::size_t kFirstPiece = TESSARY_FIRST_PIECE_SIZE;
// The readers' later pieces have one of two sizes, chosen by the key type name given to them;
// LossReport makes the same choice.
constexpr std::size_t kVantorixPiece = TESSARY_VANTORIX_PIECE_SIZE;
constexpr std::size_t kOtherPiece = TESSARY_OTHER_PIECE_SIZE;
// The terminator takes one byte of the delivered text, so this is the longest version that arrives
// whole.
constexpr std::size_t kVersionRoom = TESSARY_VERSION_TEXT_SIZE - 1;

// Ties one value to its three places: the parsed key, the copy in the findings and the module's
// record. The loops below go through these rows instead of naming fields.
struct RecordField {
    const char* name;   // as the findings name it
    const char* label;  // as a sentence says it
    std::size_t width;  // the record's field, terminator included
    std::string DocumentKey::*value;
    std::string DocumentValues::*whole;
    const char* (*ofRecord)(const keyInfo&);
};
// The widths come from the record type itself and follow it when it changes. A row added here
// takes part in matching, in the copied values and in the search for cuts at once.
const RecordField kRecordFields[] = {
    {"serialNumber", "serial number", sizeof(keyInfo::serialNumber), &DocumentKey::serialNumber,
     &DocumentValues::serialNumber, [](const keyInfo& k) -> const char* { return k.serialNumber; }},
    {"hardLimit", "hard limit", sizeof(keyInfo::hardLimit), &DocumentKey::hardLimit, &DocumentValues::hardLimit,
     [](const keyInfo& k) -> const char* { return k.hardLimit; }},
    {"licenseInUse", "licences in use", sizeof(keyInfo::licenseInUse), &DocumentKey::licenseInUse,
     &DocumentValues::licenseInUse, [](const keyInfo& k) -> const char* { return k.licenseInUse; }},
    {"partNumber", "part number", sizeof(keyInfo::partNumber), &DocumentKey::partNumber, &DocumentValues::partNumber,
     [](const keyInfo& k) -> const char* { return k.partNumber; }},
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// What the readers would have kept of a value: the field's width less its
// terminator, byte for byte.
bool KeptAs(const std::string& whole, const char* kept, std::size_t width) {
    // Compares at most the first width - 1 bytes of the whole value with the entire kept text.
    // With a width of 5, "123456" kept as "1234" agrees, and so does "12" kept as "12", but "12"
    // kept as "123" does not. The width must be at least 1, or the subtraction wraps round.
    return whole.compare(0, width - 1, kept) == 0;
}

bool Matches(const keyInfo& record, const DocumentKey& key, const DocumentText& text) {
    const char* code = KeyTypeCodeFor(key.keyType);
    // A key whose type has no code can match no record.
    if (code == nullptr || std::strcmp(code, record.typeCode) != 0) return false;
    for (const RecordField& field : kRecordFields) {
        // The value is turned into the document's own bytes first, because the record's width
        // counts bytes and a cut may fall inside a character.
        if (!KeptAs(text.bytes(key.*field.value), field.ofRecord(record), field.width)) return false;
    }
    return true;
}

// The records come in document order: each is the next key that it
// matches, or else the next key of its type code (its values differ).
std::vector<int> MatchRecords(const std::vector<DocumentKey>& keys, const keyInfo* records, int count,
                              const DocumentText& text) {
    // -1 stands for a record that matches no key, and records() turns it into a note.
    std::vector<int> matched(static_cast<std::size_t>(count), -1);
    std::size_t cursor = 0;
    for (int r = 0; r < count; ++r) {
        // The size of the list means not found yet; both loops below stop as soon as it changes.
        std::size_t found = keys.size();
        // The first pass wants the type code and all fields to agree and may skip keys: with keys
        // A, B, C and records A, C, the second record goes to C and B is left over as dropped.
        for (std::size_t k = cursor; k < keys.size() && found == keys.size(); ++k) {
            if (Matches(records[r], keys[k], text)) found = k;
        }
        // Runs only when the first pass found nothing. It pairs the record with the next key of
        // the same type, so that compare() can tell which values differ instead of calling the
        // record a stranger.
        for (std::size_t k = cursor; k < keys.size() && found == keys.size(); ++k) {
            const char* code = KeyTypeCodeFor(keys[k].keyType);
            if (code != nullptr && std::strcmp(code, records[r].typeCode) == 0) found = k;
        }
        // The cursor stays where it is, so a record without a key does not use up keys that later
        // records may match.
        if (found == keys.size()) continue;
        matched[static_cast<std::size_t>(r)] = static_cast<int>(found);
        // Moving past the match keeps the pairs in document order and gives no key to two records.
        cursor = found + 1;
    }
    return matched;
}

// Where a key's element lies beyond the piece the readers read for it
// (given that they read element by element up to it); empty when it fits or
// its place is not known.
std::string BeyondPiece(const std::vector<DocumentKey>& keys, std::size_t k, std::size_t laterPiece,
                        const std::string& pieceName) {
    const DocumentKey& key = keys[k];
    // An end of 0 means that the element's place is not known, so nothing can be said about its
    // piece.
    if (key.end == 0) return {};
    // The first key has no element before it and is measured from the start of the document; an
    // element that ends exactly on the last byte of the piece still fits.
    if (k == 0) {
        if (key.end <= kFirstPiece) return {};
        return "its element ends at byte " + std::to_string(key.end) + ", beyond the first " +
               std::to_string(kFirstPiece) + " bytes the readers look at for the first key";
    }
    // Ends at 300 and 900 give a length of 600, which includes whatever stands between the two
    // elements. If the end before is unknown the difference means nothing, and the next line
    // discards it.
    const std::size_t length = key.end - keys[k - 1].end;
    if (keys[k - 1].end == 0 || length <= laterPiece) return {};
    return "its element, with what stands between it and the key before, is " + std::to_string(length) +
           " bytes, longer than the " + std::to_string(laterPiece) + "-byte piece the readers read for " + pieceName;
}

// The caller passes the position counted from 1, while the key list is indexed from 0.
DocumentValues ValuesOf(const DocumentKey& key, std::size_t position) {
    DocumentValues values;
    values.position = position;
    values.keyType = key.keyType;
    for (const RecordField& field : kRecordFields) values.*field.whole = key.*field.value;
    return values;
}

// The licence numbers come from the document's texts, since there is no record to take them from;
// the type code is null for a KeyType the readers do not know.
DroppedKey Dropped(const DocumentKey& key, std::size_t position, const char* reason, const std::string& why) {
    return {ValuesOf(key, position), KeyTypeCodeFor(key.keyType), reason, why,
            {LicenceCount(key.licenseInUse), LicenceCount(key.hardLimit), "document"}};
}

// Sets the records beside the document's keys in two steps: records() pairs them and marks the
// keys taken, then dropped() gives a reason for each key left unmarked. The order is fixed, as
// dropped() reads the marks that records() sizes and fills. The reading, the notes and the
// document are held by reference and must outlive the object.
class LossReport {
public:
    LossReport(KeysReading& reading, std::vector<std::string>& notes, const FullReading& document,
               const AnsiText& keyTypeName)
        : reading_(reading),
          notes_(notes),
          keys_(document.keys),
          text_(document.codePage),
          vantorix_(keyTypeName.bytes() == TESSARY_VANTORIX_KEY_TYPE),
          laterPiece_(vantorix_ ? kVantorixPiece : kOtherPiece),
          pieceName_(vantorix_ ? "the key type name " TESSARY_VANTORIX_KEY_TYPE : "key type names other than " TESSARY_VANTORIX_KEY_TYPE) {}

    void records(const keyInfo* records, int count) {
        const std::vector<int> matched = MatchRecords(keys_, records, count, text_);
        taken_.assign(keys_.size(), false);
        // Grows the list when there are more records than entries but never shrinks it, so entries
        // already filled keep their texts.
        if (reading_.keys.size() < static_cast<std::size_t>(count)) reading_.keys.resize(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            const int k = matched[static_cast<std::size_t>(r)];
            KeyRecord& record = reading_.keys[static_cast<std::size_t>(r)];
            // Set before the match is looked at: compared with an empty document then means that
            // the record matches no key, and not that no comparison took place.
            record.compared = true;
            if (k < 0) {
                notes_.push_back("Record " + std::to_string(r + 1) + " matches no key of the document.");
                continue;
            }
            const auto position = static_cast<std::size_t>(k);
            taken_[position] = true;
            record.document = ValuesOf(keys_[position], position + 1);
            compare(record, records[r], keys_[position], position + 1);
        }
    }

    void dropped() {
        // Counts the taken keys that stand before the current one, which drop() needs to tell
        // whether the records were already full.
        std::size_t takenSoFar = 0;
        std::size_t lostAt = 0;  // the key whose element the readers lost their place in, 1-based
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            const std::string beyond = BeyondPiece(keys_, k, laterPiece_, pieceName_);
            if (taken_[k]) {
                ++takenSoFar;
                lostAt = 0;  // they found their place again
                continue;
            }
            // lostAt still speaks of earlier keys here, so a key that is too long itself is
            // explained by its own length, not by the loss it causes.
            reading_.dropped.push_back(drop(k, takenSoFar, beyond, lostAt));
            // Keeps the first key that did not fit until a taken one clears it. If key 2 is too
            // long, 3 is missing and 4 is taken, then 3 is blamed on key 2, while a missing key 5
            // is not.
            if (!beyond.empty() && lostAt == 0) lostAt = k + 1;
        }
    }

private:
    void compare(KeyRecord& record, const keyInfo& kept, const DocumentKey& key, std::size_t position) {
        const std::string which = "key " + std::to_string(position) + " (" + key.serialNumber + ")";
        for (const RecordField& field : kRecordFields) {
            const std::string& whole = key.*field.value;
            const std::string copied = text_.bytes(whole);  // as the readers would copy it
            const char* value = field.ofRecord(kept);
            if (copied == value) continue;
            // A cut needs both a value too long for the field and a record that holds exactly its
            // beginning. With a width of 9, a value of 9 bytes kept as its first 8 is a cut; any
            // other difference becomes a note.
            if (copied.size() >= field.width && KeptAs(copied, value, field.width)) {
                record.cut.push_back({field.name, which + ": " + field.label + " " + Quoted(whole) + " kept as " +
                                                      Quoted(text_.utf8(value)) + ": the record keeps " +
                                                      Bytes(field.width - 1)});
            } else {
                // Taken verbatim: a reference, a CDATA section or white space
                // reads otherwise in the document than in the record.
                notes_.push_back("The " + std::string(field.label) + " of " + which + " is " + Quoted(whole) +
                                 " in the document and " + Quoted(text_.utf8(value)) +
                                 " in the record: the readers take element texts verbatim.");
            }
        }
    }

    // More than one reason can hold for a key, and the first one tested is reported. A refusal to
    // open the document explains the loss of all keys, so it comes first; the last return is for
    // keys that none of the tests explains.
    DroppedKey drop(std::size_t k, std::size_t takenSoFar, const std::string& beyond, std::size_t lostAt) const {
        const DocumentKey& key = keys_[k];
        if (!reading_.readersRefused.empty()) {
            return Dropped(key, k + 1, "not-writable",
                           "the readers cannot open the document for writing: " + reading_.readersRefused);
        }
        if (KeyTypeCodeFor(key.keyType) == nullptr) {
            return Dropped(key, k + 1, "unknown-type",
                           "KeyType " + Quoted(key.keyType) + " is none of 0 (VTX), 1 (ZDL), 3 (ZQW)");
        }
        // Counts taken keys, not positions, so a key of an unknown type earlier in the document
        // does not bring the limit nearer.
        if (takenSoFar >= TESSARY_KEY_RECORDS) {
            return Dropped(key, k + 1, "beyond-tenth", "the readers take ten keys at most");
        }
        if (!beyond.empty()) return Dropped(key, k + 1, k == 0 ? "beyond-first-piece" : "longer-than-piece", beyond);
        if (lostAt != 0) {
            return Dropped(key, k + 1, "after-lost-place",
                           "the readers lost their place in key " + std::to_string(lostAt) +
                               ", whose element did not fit their piece, and did not come to this one");
        }
        return Dropped(key, k + 1, "not-taken",
                       "the readers did not take it: its tags are not written as they search for them, or "
                       "their reading ended before it");
    }

    KeysReading& reading_;
    std::vector<std::string>& notes_;
    const std::vector<DocumentKey>& keys_;
    std::vector<bool> taken_;
    DocumentText text_;
    // Has to be declared before laterPiece_ and pieceName_: members are initialised in the order
    // of declaration, and both of those read it.
    bool vantorix_;
    std::size_t laterPiece_;
    std::string pieceName_;
};

std::optional<VersionCut> VersionCutOf(const FullReading& document, const std::string& version) {
    const DocumentText text(document.codePage);
    const std::string copied = text.bytes(document.serverVersion);
    // There is no cut if the document names no version, if its version fits, or if the delivered
    // text is not its beginning. KeptAs expects a width with the terminator, hence the 1 added
    // back.
    if (!document.hasServerVersion || copied.size() <= kVersionRoom || !KeptAs(copied, version.c_str(), kVersionRoom + 1)) {
        return std::nullopt;
    }
    return VersionCut{document.serverVersion, "the server version " + Quoted(document.serverVersion) + " came as " +
                                                  Quoted(text.utf8(version)) + ": ProdSrvVer delivers " +
                                                  Bytes(kVersionRoom)};
}

}  // namespace

void DecodeReaderLosses(KeysReading& reading, std::vector<std::string>& notes, const FullReading& document,
                        const keyInfo* records, int count, const std::string& version,
                        const AnsiText& keyTypeName) {
    // Filled in before the early return, so a failed reading is still reported with its reason.
    // The values follow the order of the fields in ReadingInFull.
    reading.fullReading = {document.read,
                           document.failure,
                           !document.read && !document.cut && document.notKeyDocument.empty() &&
                               !IsUtf16(document.codePage) && !document.failure.empty(),
                           document.keyCount,
                           document.keys.size(),
                           document.hasServerVersion ? std::optional<std::string>(document.serverVersion)
                                                     : std::nullopt};
    // Without the document there is nothing to compare, and the records keep compared as false.
    if (!document.read) return;
    LossReport report(reading, notes, document, keyTypeName);
    // A negative count is treated as no records, here and in the sum below, because it would turn
    // into a huge size when converted.
    report.records(records, count < 0 ? 0 : count);
    report.dropped();
    // The keys past the kept ones are counted, not listed: every key that no
    // record holds is dropped, wherever it lies.
    const std::size_t taken = std::min(document.keyCount, static_cast<std::size_t>(count < 0 ? 0 : count));
    // With 300 keys, 100 of them kept, and 10 records that all match, 90 are listed as dropped but
    // 290 are counted. The larger number is taken because a record may match no key: 3 keys and 3
    // records, one of them a stranger, subtract to 0 although one key is listed as dropped. The
    // min above keeps the subtraction from going below zero.
    reading.droppedCount = std::max(reading.dropped.size(), document.keyCount - taken);
    reading.serverVersionCut = VersionCutOf(document, version);
}

}  // namespace diag
