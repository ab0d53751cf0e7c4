// ParseFile: the key records of the stored key information document. The
// document is read in passes, one KeyDetails element per pass; between passes
// only the offset of the next read is kept.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "KeyDetailsText.h"
#include "KeyDocument.h"
#include "KeyRecord.h"
#include "tessary.h"

namespace tessary {

namespace {

constexpr std::string_view kKeyDetailsOpen = "<KeyDetails>";
constexpr std::string_view kKeyDetailsClose = "</KeyDetails>";
constexpr std::string_view kKeysInfoEnd = "/KeysInfo";
constexpr int kCloseLength = static_cast<int>(kKeyDetailsClose.size());

// Vantorix servers write longer elements than the others.
constexpr std::size_t kFirstPieceSize = TESSARY_FIRST_PIECE_SIZE;
constexpr std::size_t kVantorixPieceSize = TESSARY_VANTORIX_PIECE_SIZE;
constexpr std::size_t kOtherPieceSize = TESSARY_OTHER_PIECE_SIZE;

// The children stored besides KeyType, in the order they are filled.
struct ChildElement {
    std::string_view name;  // the presence test
    std::string_view openingTag;
    std::string_view closingTag;
    void (*store)(keyInfo& record, std::string_view text);
};

constexpr ChildElement kChildElements[] = {
    {"SerialNumber", "<SerialNumber>", "</SerialNumber>",
     [](keyInfo& record, std::string_view text) { StoreField(record.serialNumber, text); }},
    {"HardLimit", "<HardLimit>", "</HardLimit>",
     [](keyInfo& record, std::string_view text) { StoreField(record.hardLimit, text); }},
    {"LicenseInUse", "<LicenseInUse>", "</LicenseInUse>",
     [](keyInfo& record, std::string_view text) { StoreField(record.licenseInUse, text); }},
    {"PartNumber", "<PartNumber>", "</PartNumber>",
     [](keyInfo& record, std::string_view text) { StoreField(record.partNumber, text); }},
};

// What one pass cut out of its piece.
struct Cut {
    // "<KeyDetails>" through its "</KeyDetails>": the fields come only from
    // here, so a key missing a child never takes the next key's value.
    std::string_view element;
    // The stretch the end test looks at. It runs on past the element, which
    // is how a single-key document ends in its first pass.
    std::string_view runOn;
    // How far the running position moves: the closing tag's position in the
    // piece plus its length (12 when there is none).
    int advance = 0;
};

Cut CutFirstElement(std::string_view piece) {
    Cut cut;
    const int d = FindTag(piece, kKeyDetailsOpen);
    const int e = d == kNotFound ? kNotFound : FindTag(piece, kKeyDetailsClose, d);
    cut.advance = e + kCloseLength;
    if (e != kNotFound) {
        cut.element = piece.substr(d, e + kCloseLength - d);
        // The closing tag's position taken as a length: the stretch runs on
        // d - 13 characters past the element, as far as the piece goes.
        cut.runOn = piece.substr(d, e);
    }
    return cut;
}

// Nothing when the piece holds no "<KeyDetails>": the reading is over.
std::optional<Cut> CutLaterElement(std::string_view piece) {
    const int d = FindTag(piece, kKeyDetailsOpen);
    if (d == kNotFound) return std::nullopt;
    const int e = FindTag(piece, kKeyDetailsClose, d);
    Cut cut;
    cut.advance = e + kCloseLength;
    // Where the closing tag ends, taken as a length: the stretch runs on d
    // characters past the element; "<KeyDetails>" alone without a closing tag.
    cut.runOn = piece.substr(d, e + kCloseLength);
    // An element not whole in its piece yields no field.
    if (e != kNotFound) cut.element = piece.substr(d, e + kCloseLength - d);
    return cut;
}

bool Present(std::string_view text, std::string_view name) { return FindTag(text, name) > 0; }

// The caller's array, of which at most the record capacity is filled.
class RecordStore {
public:
    explicit RecordStore(keyInfo* records) : records_(records) {}

    // The next record, empty but for its type code; null when there is no
    // room for it (the key is dropped).
    keyInfo* Open(const char* typeCode) {
        if (records_ == nullptr || count_ == TESSARY_KEY_RECORDS) return nullptr;
        keyInfo& record = records_[count_++];
        record = keyInfo{};
        StoreField(record.typeCode, typeCode);
        return &record;
    }

    int count() const { return count_; }

private:
    keyInfo* records_;
    int count_ = 0;
};

void FillRecord(std::string_view element, RecordStore& store) {
    if (!Present(element, "KeyType")) return;
    const char* typeCode = TypeCodeFor(GetElementText(element, "<KeyType>", "</KeyType>"));
    if (typeCode == nullptr) return;
    keyInfo* record = store.Open(typeCode);
    if (record == nullptr) return;
    for (const ChildElement& child : kChildElements) {
        if (Present(element, child.name)) child.store(*record, GetElementText(element, child.openingTag, child.closingTag));
    }
}

// Fields, then the end test: true when the reading is over.
bool TakeElement(const Cut& cut, RecordStore& store) {
    FillRecord(cut.element, store);
    return Present(cut.runOn, kKeysInfoEnd);
}

std::size_t LaterPieceSize(const char* keyTypeName) {
    const bool vantorix = keyTypeName != nullptr && std::strcmp(keyTypeName, TESSARY_VANTORIX_KEY_TYPE) == 0;
    return vantorix ? kVantorixPieceSize : kOtherPieceSize;
}

// Moves the running position on; false when it would leave the 32-bit
// offset (a document past 2 GiB), which ends the reading.
bool Advance(std::int32_t& position, int advance) {
    if (position > INT32_MAX - advance) return false;
    position += advance;
    return true;
}

}  // namespace

void ReadKeyDetails(std::FILE* document, const char* keyTypeName, keyInfo* records, int* count) {
    RecordStore store(records);
    DocumentPiece piece;

    piece.Read(document, 0, kFirstPieceSize);
    const Cut first = CutFirstElement(piece.text());
    std::int32_t position = first.advance;
    bool over = TakeElement(first, store);

    const std::size_t laterSize = LaterPieceSize(keyTypeName);
    while (!over) {
        piece.Read(document, position, laterSize);
        const std::optional<Cut> cut = CutLaterElement(piece.text());
        if (!cut || !Advance(position, cut->advance)) break;
        over = TakeElement(*cut, store);
    }

    if (count != nullptr) *count = store.count();
}

}  // namespace tessary

// The export, at global scope where tessary.h declares it.
using namespace tessary;

int __cdecl ParseFile(char* keyTypeName, keyInfo* records, int* count) {
    const KeyDocumentReadLock reading;
    const rig::UniqueStream document = OpenKeyDocument();
    ReadKeyDetails(document.get(), keyTypeName, records, count);
    return 0;
}
