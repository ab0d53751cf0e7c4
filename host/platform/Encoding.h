// Text inside the host is UTF-8. What the module, the machine and a key
// server hand over is in the ANSI code page and is converted where it enters
// the report; a console is written in wide characters.
#pragma once

#include <string>
#include <string_view>

namespace diag {

// The ANSI code page's text as UTF-8 (ASCII passes as it is).
std::string Utf8FromAnsi(std::string_view ansi);
std::string Utf8FromWide(std::wstring_view wide);
// Invalid UTF-8 comes out as U+FFFD, never as nothing.
std::wstring WideFromUtf8(std::string_view utf8);

}  // namespace diag
