/*
 * Cuts the version text from a single read at offset 0; an element running past it yields nothing.
 */
#include "ServerVersionText.h"

#include "KeyDocument.h"
#include "KeyRecord.h"

namespace tessary {

void ReadServerVersion(std::FILE* document, char* version, std::size_t size) {
    DocumentPiece piece;
    piece.Read(document, 0, kPieceCapacity);
    StoreText(version, size, GetElementText(piece.text(), "<ServerVersion>", "</ServerVersion>"));
}

}  // namespace tessary
