// The key information document as both readers see it: "keyinfo.xml" in the
// working directory, read in pieces of at most 500 bytes and searched for
// fixed tag strings. There is no XML parsing: element text is taken verbatim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "StreamOwner.h"
#include "tessary.h"

namespace tessary {

inline constexpr char kKeyDocumentName[] = TESSARY_KEY_DOCUMENT;

// No more of the document than this is ever held in memory.
inline constexpr std::size_t kPieceCapacity = TESSARY_FIRST_PIECE_SIZE;

// Opens the document in the working folder, by its relative name, for
// reading without truncating it; a missing document is created empty. Not
// checked: a document that cannot be opened reads as an empty one.
rig::UniqueStream OpenKeyDocument();

// Who may use the document at a time within this process. A server inquiry
// holds the write lock from the start of its download to the end of its
// reads, so that no reader meets the document emptied or half written; the
// readers share the read lock. No line is ever sent while either is held, so
// a host sink that calls back into the module never waits for one.
class KeyDocumentReadLock {
public:
    KeyDocumentReadLock();
    ~KeyDocumentReadLock();
    KeyDocumentReadLock(const KeyDocumentReadLock&) = delete;
    KeyDocumentReadLock& operator=(const KeyDocumentReadLock&) = delete;
};

class KeyDocumentWriteLock {
public:
    KeyDocumentWriteLock();
    ~KeyDocumentWriteLock();
    KeyDocumentWriteLock(const KeyDocumentWriteLock&) = delete;
    KeyDocumentWriteLock& operator=(const KeyDocumentWriteLock&) = delete;
};

// One read of the document, into a buffer that is zeroed before every read.
class DocumentPiece {
public:
    // Reads at most `size` bytes (no more than kPieceCapacity) from byte
    // `offset` of the document. Delivers nothing from a document that is not
    // open or cannot be positioned.
    void Read(std::FILE* document, std::int32_t offset, std::size_t size);

    // What the read delivered, up to its first NUL byte. A full piece has no
    // terminator, so the view is bounded by the read, never by a search.
    std::string_view text() const;

private:
    char bytes_[kPieceCapacity] = {};
    std::size_t delivered_ = 0;
};

inline constexpr int kNotFound = -1;

// Position of the first occurrence of `tag` in `text` at or after `from`, or
// kNotFound. For pieces, whose positions fit an int.
int FindTag(std::string_view text, std::string_view tag, int from = 0);

// The text between the first opening tag and the first closing tag, both
// searched from the start of `text`; the empty text when the opening tag is
// missing, the closing tag is missing, or the closing tag begins before the
// opening tag ends. The result is a view into `text`.
std::string_view GetElementText(std::string_view text, std::string_view openingTag, std::string_view closingTag);

}  // namespace tessary
