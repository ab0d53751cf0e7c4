/*
 * Finds the code for a KeyType text by a case-sensitive walk through the shared table.
 */
#include "ModuleTerms.h"

namespace diag {

const char* KeyTypeCodeFor(const std::string& keyType) {
    for (const TessaryKeyType& type : kKeyTypes) {
        if (keyType == type.keyType) return type.typeCode;
    }
    return nullptr;
}

}  // namespace diag
