// One document per run: the stored keyinfo.xml held against other
// tessary-diag runs in the same folder from the server inquiry's call to
// the moment the host has taken its bytes, and those bytes taken whole
// under the module's own lock, so that every later step judges what this
// run's inquiry stored and never reopens the file by name.
#pragma once

#include <cstddef>
#include <string>

#include "Owners.h"

namespace diag {

// The document as the host took it.
struct TakenDocument {
    bool taken = false;
    std::string bytes;
    std::string failure;  // why it was not taken
    std::string written;  // when it was last written, UTC; empty: not known
};

// Held by one run at a time across the processes of this session: a named
// mutex for the document's full path (in any case), which the system hands
// on should the holder end. Waits for it; it stays with the thread that
// made it, which must be the one that ends it.
class DocumentHold {
public:
    explicit DocumentHold(const std::string& path);
    ~DocumentHold();
    DocumentHold(const DocumentHold&) = delete;
    DocumentHold& operator=(const DocumentHold&) = delete;

private:
    rig::UniqueKernelHandle mutex_;
    bool owned_ = false;
};

// The bytes of the document at `path` (UTF-8), at most `largest` of them,
// read once under the lock the module's server inquiries take on it: no
// download of another process is halfway through them.
TakenDocument TakeDocument(const std::string& path, std::size_t largest);

}  // namespace diag
