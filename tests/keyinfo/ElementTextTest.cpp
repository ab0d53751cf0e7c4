// GetElementText on its own: first occurrences, both tags searched from the
// start, and the empty text whenever the opening tag is missing.
#include <gtest/gtest.h>

#include "KeyDocument.h"
#include "ReaderCases.h"

using testing_support::ElementTextCase;
using tessary::GetElementText;

namespace {

class ElementText : public testing::TestWithParam<ElementTextCase> {};

}  // namespace

TEST_P(ElementText, IsTheTextBetweenTheFirstTags) {
    const ElementTextCase& c = GetParam();
    const std::string_view text = GetElementText(c.text, c.openingTag, c.closingTag);
    EXPECT_EQ(std::string(text), c.expected);
    if (!text.empty()) {
        // A view into the searched text, not a copy.
        EXPECT_GE(text.data(), c.text.data());
        EXPECT_LE(text.data() + text.size(), c.text.data() + c.text.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ElementText, testing::ValuesIn(testing_support::ElementTextCases()),
                         [](const testing::TestParamInfo<ElementTextCase>& info) { return info.param.name; });
