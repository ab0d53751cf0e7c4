// ProdSrvVer: the key server's version text, from the ServerVersion element
// in the first 500 bytes of the stored key information document.
#include "KeyDocument.h"
#include "KeyRecord.h"
#include "tessary.h"

int __cdecl ProdSrvVer(char* version) {
    const UniqueStream document = OpenKeyDocument();
    DocumentPiece piece;
    piece.Read(document.get(), 0, kPieceCapacity);
    const std::string_view text = GetElementText(piece.text(), "<ServerVersion>", "</ServerVersion>");
    // The caller's buffer holds nine characters: a longer version is cut.
    StoreText(version, TESSARY_VERSION_TEXT_SIZE, text);
    return 0;
}
