// Texts of the module, the machine and the server are single-byte texts of
// the ANSI code page; what the host writes is UTF-8.
#pragma once

#include <string>

#include "Inquiry.h"

namespace diag {

std::string AnsiToUtf8(const std::string& text);
// Every text in the document, converted.
Json ToUtf8(const Json& value);

}  // namespace diag
