// Why the module could not store the server's document (result 10), as far
// as the host can see after the call.
#pragma once

#include <string>

#include "DocumentHold.h"

namespace diag {

struct NotStoredCause {
    std::string why;  // what the host found
    const char* fix = nullptr;
};

// `documentPath`: keyinfo.xml in the working folder (UTF-8); `taken`: what
// the host took of it after the call.
NotStoredCause WhyNotStored(const std::string& documentPath, const TakenDocument& taken);

}  // namespace diag
