#include "ModuleConsole.h"

#include "Encoding.h"

namespace diag {

std::string ModuleConsole::drain() { return Utf8FromAnsi(capture_.drain()); }

}  // namespace diag
