// Text inside the host is UTF-8. What the module, the machine and a key
// server hand over is in the ANSI code page and is converted where it enters
// the report; what the host hands the module goes back to the ANSI code
// page; names of files are passed to the system as wide characters, and a
// console is written in wide characters.
#pragma once

#include <string>
#include <string_view>

#include "WideText.h"

namespace diag {

// The ANSI code page's text as UTF-8 (ASCII passes as it is).
std::string Utf8FromAnsi(std::string_view ansi);
// Text in a Windows code page (1252, 28591, 65001, ...) as UTF-8; what
// does not convert becomes U+FFFD, never nothing.
std::string Utf8FromCodePage(unsigned codePage, std::string_view text);
// UTF-8 in a Windows code page; what it lacks becomes its default character.
std::string CodePageFromUtf8(unsigned codePage, std::string_view utf8);
// UTF-8 in the ANSI code page, for the module's texts; what the code page
// lacks becomes its default character.
std::string AnsiFromUtf8(std::string_view utf8);
// Between UTF-8 and wide characters, as rig/text converts them (invalid
// UTF-8 comes out as U+FFFD, never as nothing).
using rig::Utf8FromWide;
using rig::WideFromUtf8;

}  // namespace diag
