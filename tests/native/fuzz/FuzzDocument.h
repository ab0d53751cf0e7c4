// What the document fuzzers share: a private working directory, set up once,
// and the input stored as its "keyinfo.xml".
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "KeyDocument.h"

namespace fuzz_document {

// The readers use "keyinfo.xml" in the working directory.
inline void EnterPrivateDirectory() {
    const char* shm = "/dev/shm";
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/tessary-fuzz-XXXXXX", access(shm, W_OK) == 0 ? shm : "/tmp");
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
}

inline void StoreDocument(const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(kKeyDocumentName, "wb");
    if (file == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace fuzz_document
