// Characters of foreign text that a terminal or a browser would act on or
// hide rather than show: the text and the HTML outputs show them as escapes.
#pragma once

#include <cstddef>
#include <string>

namespace diag {

// The length of the UTF-8 sequence at `at` that must not be shown raw (a C1
// control, a bidirectional embedding, override or isolate: U+202A-U+202E,
// U+2066-U+2069), with its code point in `code`; 0 for any other.
std::size_t ControlSequenceAt(const std::string& text, std::size_t at, unsigned& code);

// "\u202e": how such a character, or any other by its code, shows.
std::string CodeEscape(unsigned code);

}  // namespace diag
