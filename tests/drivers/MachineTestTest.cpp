// Is64BitMachine: only the first four characters of the processor
// identifier decide, exactly and case-sensitively.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "MachineTest.h"
#include "ScopedEnvironment.h"

using testing_support::ScopedEnvironment;
using tessary::Is64BitMachine;

namespace {

// Calls Is64BitMachine once for each row of a table and compares its answer with the row's. A row
// gives the text for PROCESSOR_IDENTIFIER, or nullopt to have it unset; the test body puts that
// into the environment before the call. The rows cover both answers, near misses such as wrong
// case or a leading space, and very long texts.
struct IdentifierCase {
    // Used as the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::optional<std::string> identifier;  // nullopt: not set
    bool sixtyFourBit;
};

void PrintTo(const IdentifierCase& c, std::ostream* out) { *out << c.name; }

// Fills up with 'x' after the start: Padded("AMD64 ", 249) is 6 characters and 243 x's. A length
// below the start's would cut it.
std::string Padded(const char* start, std::size_t length) {
    std::string text(start);
    text.resize(length, 'x');
    return text;
}

const IdentifierCase kCases[] = {
    {"Undefined", std::nullopt, false},
    {"Empty", std::string(), false},
    {"X86", std::string("x86 Family 6 Model 158 Stepping 10, GenuineIntel"), false},
    {"Amd64", std::string("AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD"), true},
    {"Ia64", std::string("IA64 Family 31 Model 0 Stepping 7, GenuineIntel"), true},
    {"Em64t", std::string("EM64T Family 6 Model 15 Stepping 6, GenuineIntel"), true},
    {"Em64Exactly", std::string("EM64"), true},
    {"LowerCaseEm64t", std::string("em64t Family 6 Model 15"), false},
    {"LowerCaseAmd64", std::string("amd64 Family 25"), false},
    {"Intel64CountsAs32Bit", std::string("Intel64 Family 6 Model 158 Stepping 10, GenuineIntel"), false},
    {"ShorterThanAPrefix", std::string("AMD"), false},
    {"PrefixInsideOnly", std::string(" AMD64 Family 25"), false},
    // Longer than the 250-character room: the prefix still decides.
    {"Amd64Of249", Padded("AMD64 ", 249), true},
    {"Amd64Of250", Padded("AMD64 ", 250), true},
    {"Amd64Of2000", Padded("AMD64 ", 2000), true},
    {"X86Of2000", Padded("x86 ", 2000), false},
};

class MachineKind : public testing::TestWithParam<IdentifierCase> {};

}  // namespace

TEST_P(MachineKind, FirstFourCharactersDecide) {
    const IdentifierCase& c = GetParam();
    // A named local lives until the test ends; an unnamed temporary would be gone before the call
    // below.
    ScopedEnvironment identifier("PROCESSOR_IDENTIFIER", c.identifier);
    EXPECT_EQ(Is64BitMachine(), c.sixtyFourBit);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, MachineKind, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<IdentifierCase>& info) { return info.param.name; });
