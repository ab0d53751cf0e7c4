// The key records of the stored key information document, as ParseFile
// delivers them. Shared by ParseFile, which reads the document in the
// working folder, and the server details export, which reads the one it has
// just stored.
#pragma once

#include <cstdio>

#include "tessary.h"

namespace tessary {

// Fills up to TESSARY_KEY_RECORDS records from the open `document` (null
// reads as empty) and stores how many into `count` (when not null);
// `keyTypeName` chooses the later piece size ("Vantorix" or not). Takes no
// lock: the caller holds one of the document's.
void ReadKeyDetails(std::FILE* document, const char* keyTypeName, keyInfo* records, int* count);

}  // namespace tessary
