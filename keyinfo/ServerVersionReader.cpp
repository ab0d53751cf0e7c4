// ProdSrvVer: the key server's version text, from the ServerVersion element
// in the first 500 bytes of the stored key information document.
#include "KeyDocument.h"
#include "ServerVersionText.h"
#include "tessary.h"

// The export, at global scope where tessary.h declares it.
using namespace tessary;

int __cdecl ProdSrvVer(char* version) {
    const KeyDocumentReadLock reading;
    // The caller's buffer holds nine characters: a longer version is cut.
    const rig::UniqueStream document = OpenKeyDocument();
    ReadServerVersion(document.get(), version, TESSARY_VERSION_TEXT_SIZE);
    return 0;
}
