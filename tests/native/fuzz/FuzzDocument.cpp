/*
 * Moves the fuzzing process into a fresh directory at start-up, then overwrites one document there
 * for each input; a failed step aborts the run.
 */
#include "FuzzDocument.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "KeyDocument.h"

namespace testing_support {
namespace {

void EnterPrivateDirectory() {
    const char* shm = "/dev/shm";
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/tessary-fuzz-XXXXXX", access(shm, W_OK) == 0 ? shm : "/tmp");
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
}

}  // namespace

void StoreDocument(const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(tessary::kKeyDocumentName, "wb");
    if (file == nullptr) std::abort();
    // An empty input skips the write, yet "wb" has already truncated the file, so no earlier input
    // remains.
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace testing_support

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    testing_support::EnterPrivateDirectory();
    return 0;
}
