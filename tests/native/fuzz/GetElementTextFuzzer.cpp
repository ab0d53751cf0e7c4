// GetElementText on any text and tags. The input is the opening tag, a line
// feed, the closing tag, a line feed, then the text. The result lies in the
// text, right behind the first opening tag and right before the first
// closing tag; it is empty only when no such stretch exists.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "FuzzCheck.h"
#include "KeyDocument.h"

namespace {

using testing_support::Check;
using tessary::GetElementText;

// The next line of `input`, without its line feed; the rest stays in `input`.
std::string_view TakeLine(std::string_view& input) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so a search past the text is seen.
    std::unique_ptr<char[]> copy(new char[size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    std::string_view input(copy.get(), size);
    const std::string_view opening = TakeLine(input);
    const std::string_view closing = TakeLine(input);
    const std::string_view text = input;

    const std::string_view result = GetElementText(text, opening, closing);

    const std::size_t a = text.find(opening), b = text.find(closing);
    const bool exists = a != std::string_view::npos && b != std::string_view::npos && b >= a + opening.size();
    if (!exists) {
        Check(result.empty());
        return 0;
    }
    Check(result.size() == b - a - opening.size());
    if (!result.empty()) {
        Check(result.data() == text.data() + a + opening.size());
    }
    return 0;
}
