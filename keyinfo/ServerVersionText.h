// The key server's version text as the stored document gives it: the text of
// the ServerVersion element within the document's first 500 bytes. Shared by
// ProdSrvVer, which hosts call with a 10-byte buffer, and the server details
// export, which has room for the whole text.
#pragma once

#include <cstddef>
#include <cstdio>

namespace tessary {

// Stores the version text of the open `document` (null reads as empty) into
// `size` bytes, NUL-terminated and cut to fit; the empty text when the
// document has none. Takes no lock: the caller holds one of the document's.
void ReadServerVersion(std::FILE* document, char* version, std::size_t size);

}  // namespace tessary
