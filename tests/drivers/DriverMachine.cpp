/*
 * Holds the processor identifiers the driver suites share and a substring counter.
 */
#include "DriverMachine.h"

namespace testing_support {

const char kIdentifier32[] = "x86 Family 6 Model 158 Stepping 10, GenuineIntel";
const char kIdentifier64[] = "AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD";

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    // Resuming past the whole match keeps matches apart: "aa" in "aaaa" counts 2.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace testing_support
