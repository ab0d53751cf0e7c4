// The command line's words (inquiries, options, the values they take) are
// taken in any case; a word that is not known is answered with the known
// word it most likely meant.
#pragma once

#include <string>
#include <vector>

namespace diag {

std::string Lowered(std::string word);

// The one known word that `word` begins (two letters or more), else the one
// nearest to it within a slip or two of typing; empty when none or more
// than one fit. In any case.
std::string NearestWord(const std::string& word, const std::vector<std::string>& known);

// " (did you mean X?)" for NearestWord's answer, or empty.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& known);

// "a, b, c".
std::string Listed(const std::vector<std::string>& words);

}  // namespace diag
