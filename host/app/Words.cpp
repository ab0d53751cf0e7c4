#include "Words.h"

#include <algorithm>
#include <cctype>

namespace diag {
namespace {

// Edits (a letter added, dropped, changed, or two swapped) from one word to
// the other.
std::size_t Slips(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::size_t Letters(const std::string& word) { return word.size() - std::min(word.find_first_not_of('-'), word.size()); }

}  // namespace

std::string Lowered(std::string word) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

std::string NearestWord(const std::string& word, const std::vector<std::string>& known) {
    const std::string given = Lowered(word);
    const std::size_t letters = Letters(given);
    if (letters == 0) return {};
    if (letters >= 2) {
        std::vector<std::string> begun;
        for (const std::string& candidate : known) {
            if (Lowered(candidate).compare(0, given.size(), given) == 0) begun.push_back(candidate);
        }
        if (begun.size() == 1) return begun.front();
        if (begun.size() > 1) return {};
    }
    // At most two slips, and fewer than half the word's letters.
    std::size_t best = std::min<std::size_t>(2, (letters - 1) / 2);
    std::vector<std::string> nearest;
    for (const std::string& candidate : known) {
        const std::size_t slips = Slips(given, Lowered(candidate));
        if (slips > best) continue;
        if (slips < best) nearest.clear();
        best = slips;
        nearest.push_back(candidate);
    }
    return nearest.size() == 1 ? nearest.front() : std::string();
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& known) {
    const std::string nearest = NearestWord(word, known);
    return nearest.empty() ? std::string() : " (did you mean " + nearest + "?)";
}

std::string Listed(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

}  // namespace diag
