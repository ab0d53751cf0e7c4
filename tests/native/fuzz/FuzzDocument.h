// What the document fuzzers share (FuzzDocument.cpp): a private working
// directory, set up once by LLVMFuzzerInitialize, and the input stored as
// its "keyinfo.xml", where the readers look for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"

namespace testing_support {

void StoreDocument(const std::uint8_t* data, std::size_t size);

}  // namespace testing_support
