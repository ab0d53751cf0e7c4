// The kind of machine, as Windows tells it and as the module's own 64-bit
// test takes it from %PROCESSOR_IDENTIFIER%.
#pragma once

#include <string>

namespace diag {

// The module's 64-bit test, on the processor identifier.
bool ModuleSees64Bit(const std::string& processorIdentifier);
// What Windows says: a 32-bit process under WOW64.
bool WindowsIs64Bit();
// %PROCESSOR_IDENTIFIER%, expanded as the module expands it.
std::string ProcessorIdentifier();

}  // namespace diag
