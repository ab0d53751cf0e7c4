// One server inquiry's document: the answer stored as "keyinfo.xml" in the
// working folder and read back, the key records and the version text, while
// nothing else that shares the document can come between.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstddef>

#include "KeyDocument.h"
#include "tessary.h"

namespace tessary {

// Room for the whole version text as the readers find it: it lies within the
// document's first piece.
constexpr std::size_t kVersionTextSize = kPieceCapacity + 1;

struct StoredDocument {
    keyInfo records[TESSARY_KEY_RECORDS] = {};
    int count = 0;  // records filled
    char version[kVersionTextSize] = {};
};

// Streams what `address` delivers into the document and reads it back into
// `stored` (`keyTypeName` as ParseFile takes it). False when the document
// was not stored whole; it is not read then. The document is one file from
// the download to the last read, whatever the working folder becomes
// meanwhile. In this process, readers wait and other inquiries wait for it;
// in other processes, inquiries of this module wait (their readers do not).
// Sends no line: the caller reports once it returns.
bool StoreAndReadDocument(HINTERNET address, const char* keyTypeName, StoredDocument& stored);

}  // namespace tessary
