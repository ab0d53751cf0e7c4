// Text inside the host is UTF-8. The system is asked by its wide calls and
// answers in wide characters; a key document's text is read by the code
// page it declares; names of files are passed to the system as wide
// characters, and a console is written in wide characters. The module's
// texts, in the ANSI code page, are a type of their own at the module seam
// (host/module/AnsiText.h).
#pragma once

#include <string>
#include <string_view>

#include "WideText.h"

namespace diag {

// Text in a Windows code page (1252, 28591, 65001, ...) as UTF-8; what
// does not convert becomes U+FFFD, never nothing.
std::string Utf8FromCodePage(unsigned codePage, std::string_view text);
// UTF-8 in a Windows code page; what it lacks becomes its default character.
std::string CodePageFromUtf8(unsigned codePage, std::string_view utf8);
// Between UTF-8 and wide characters, as rig/text converts them (invalid
// UTF-8 comes out as U+FFFD, never as nothing).
using rig::Utf8FromWide;
using rig::WideFromUtf8;

}  // namespace diag
