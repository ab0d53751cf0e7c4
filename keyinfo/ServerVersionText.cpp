#include "ServerVersionText.h"

#include "KeyDocument.h"
#include "KeyRecord.h"

void ReadServerVersion(char* version, std::size_t size) {
    const UniqueStream document = OpenKeyDocument();
    DocumentPiece piece;
    piece.Read(document.get(), 0, kPieceCapacity);
    StoreText(version, size, GetElementText(piece.text(), "<ServerVersion>", "</ServerVersion>"));
}
