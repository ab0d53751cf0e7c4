// Text between the system's wide characters and UTF-8: names outside the
// ANSI code page pass through whole, where the ANSI calls make them '?'.
#pragma once

#include <string>
#include <string_view>

namespace rig {

// The empty text for the empty text, or for a text the system cannot convert.
std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);
// The same for any Windows code page (CP_ACP, 1252, 28591, ...): what the
// code page lacks becomes its default character, what does not convert from
// it U+FFFD.
std::string CodePageFromWide(unsigned codePage, std::wstring_view wide);
std::wstring WideFromCodePage(unsigned codePage, std::string_view text);

// `path` (UTF-8) made full by the wide call, as the system resolves it from
// the working folder, at any length; `path` itself when the system cannot.
std::string FullPathName(const std::string& path);

// Writes `utf8` to standard error: as wide characters to a console, which
// shows them whatever its code page, and as UTF-8 to a pipe or a file.
void WriteErrorText(std::string_view utf8);

}  // namespace rig
