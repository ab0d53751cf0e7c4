// The key record and the key type codes, shared by the key details reader and
// the server details export.
#pragma once

#include <cstddef>
#include <string_view>

#include "tessary.h"

namespace tessary {

// Hosts lay the records out as five fixed-width fields with nothing between
// them; a padded record would shift every record after the first.
static_assert(sizeof(keyInfo) == 37, "keyInfo is 37 bytes");
static_assert(offsetof(keyInfo, hardLimit) == 9 && offsetof(keyInfo, licenseInUse) == 21 &&
                  offsetof(keyInfo, typeCode) == 23 && offsetof(keyInfo, partNumber) == 27,
              "keyInfo fields follow one another without padding");

// The document's KeyType texts and the codes stored for them.
inline constexpr TessaryKeyType kKeyTypeCodes[TESSARY_KEY_TYPE_COUNT] = TESSARY_KEY_TYPES;

// The type code for a KeyType text, compared whole; null for any other text.
const char* TypeCodeFor(std::string_view keyType);

// Stores `text` into `size` bytes as NUL-terminated text, cut to fit: nothing
// is written past the destination.
void StoreText(char* destination, std::size_t size, std::string_view text);

template <std::size_t N>
void StoreField(char (&field)[N], std::string_view text) {
    StoreText(field, N, text);
}

}  // namespace tessary
