#include "DocumentStore.h"

#include <cstdio>
#include <memory>
#include <new>

#include "DocumentLock.h"
#include "KeyDetailsText.h"
#include "Owners.h"
#include "ServerVersionText.h"
#include "WebFetch.h"

namespace tessary {

namespace {

constexpr wchar_t kWideDocumentName[] = L"" TESSARY_KEY_DOCUMENT;

// The document's full path, taken once: a host thread that changes the
// working folder during the inquiry does not make it read another file than
// it wrote. In wide characters, so that a folder whose name lies outside the
// ANSI code page is named as it is. The relative name when the path cannot
// be had.
class DocumentPath {
public:
    DocumentPath() {
        const DWORD needed = ::GetFullPathNameW(kWideDocumentName, 0, nullptr, nullptr);
        if (needed == 0) return;
        full_.reset(new (std::nothrow) wchar_t[needed]);
        if (!full_) return;
        const DWORD written = ::GetFullPathNameW(kWideDocumentName, needed, full_.get(), nullptr);
        if (written == 0 || written >= needed) full_.reset();
    }
    const wchar_t* c_str() const { return full_ ? full_.get() : kWideDocumentName; }

private:
    std::unique_ptr<wchar_t[]> full_;
};

}  // namespace

bool StoreAndReadDocument(HINTERNET address, const char* keyTypeName, StoredDocument& stored) {
    const DocumentPath path;
    const KeyDocumentWriteLock inThisProcess;
    // Keeps the inquiries of other processes that use this document out from
    // the start of the download to the end of the reads, through a handle of
    // its own (the download's own open empties the file, so the lock must
    // come first). Where the document cannot be opened for it, the inquiry
    // goes on unguarded, as the download then fails or the file is held by
    // something else anyway. A link is opened as itself, never followed to a
    // file it would make.
    const rig::DocumentLock inOtherProcesses(::CreateFileW(path.c_str(), GENERIC_READ,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                           nullptr, OPEN_ALWAYS,
                                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!DownloadToFile(address, path.c_str())) return false;
    // Both reads through one stream of the file just written; binary, as
    // the readers read.
    const rig::UniqueStream document(::_wfopen(path.c_str(), L"rb"));
    ReadKeyDetails(document.get(), keyTypeName, stored.records, &stored.count);
    ReadServerVersion(document.get(), stored.version, sizeof stored.version);
    return true;
}

}  // namespace tessary
