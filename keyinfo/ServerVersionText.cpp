#include "ServerVersionText.h"

#include "KeyDocument.h"
#include "KeyRecord.h"

void ReadServerVersion(const char* path, char* version, std::size_t size) {
    const UniqueStream document = OpenKeyDocument(path);
    DocumentPiece piece;
    piece.Read(document.get(), 0, kPieceCapacity);
    StoreText(version, size, GetElementText(piece.text(), "<ServerVersion>", "</ServerVersion>"));
}
