/*
 * Maps KeyType texts to type codes and copies text into fixed-size buffers.
 */
#include "KeyRecord.h"

namespace tessary {

const char* TypeCodeFor(std::string_view keyType) {
    for (const TessaryKeyType& entry : kKeyTypeCodes) {
        if (keyType == entry.keyType) return entry.typeCode;
    }
    return nullptr;
}

void StoreText(char* destination, std::size_t size, std::string_view text) {
    if (destination == nullptr || size == 0) return;
    // copy writes no terminator, so one byte is kept back: ten bytes hold nine characters.
    const std::size_t length = text.copy(destination, size - 1);
    destination[length] = '\0';
}

}  // namespace tessary
