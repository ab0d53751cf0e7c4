// Tells a 64-bit machine from a 32-bit one by the processor identifier.
#pragma once

namespace tessary {

// True when the first four characters of %PROCESSOR_IDENTIFIER% are "AMD6",
// "IA64" or "EM64" (exactly, case-sensitively). The identifier is read, not
// the running system, because hosts rely on that answer.
bool Is64BitMachine();

}  // namespace tessary
