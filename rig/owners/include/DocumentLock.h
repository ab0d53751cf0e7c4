// A handle of the stored key document and the lock the module's server
// inquiries hold on the document from the start of a download to the end of
// its reads, which a host takes too while it reads the document: exclusive,
// on one byte at the high offset word TESSARY_DOCUMENT_LOCK_OFFSET_HIGH (low
// word 0), far beyond any document's end, so that the document's own bytes
// stay free to read and write. Taking it waits for any other holder; it is
// released before the handle is closed, and the system drops it with the
// handle should the process end first. Where the handle is none, nothing is
// locked.
#pragma once

#include <windows.h>

#include "Owners.h"
#include "tessary.h"

namespace rig {

class DocumentLock {
public:
    // Takes `file` (CreateFile's handle, INVALID_HANDLE_VALUE for none).
    explicit DocumentLock(HANDLE file) : file_(file) {
        if (!file_) return;
        OVERLAPPED at = Region();
        locked_ = ::LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != FALSE;
    }
    ~DocumentLock() {
        if (!locked_) return;
        OVERLAPPED at = Region();
        (void)::UnlockFileEx(file_.get(), 0, 1, 0, &at);  // closing the handle would drop it as well
    }
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    HANDLE file() const { return file_.get(); }
    explicit operator bool() const { return static_cast<bool>(file_); }

private:
    static OVERLAPPED Region() {
        OVERLAPPED at = {};
        at.OffsetHigh = TESSARY_DOCUMENT_LOCK_OFFSET_HIGH;  // 8 EiB in: no document reaches it
        return at;
    }

    UniqueFileHandle file_;
    bool locked_ = false;
};

}  // namespace rig
