/*
 * Passes on the captured console text as UTF-8 and words the system error if the capture failed.
 */
#include "ModuleConsole.h"

#include "Encoding.h"
#include "SystemText.h"

namespace diag {

std::string ModuleConsole::drain() { return Utf8FromAnsi(capture_.drain()); }

std::string ModuleConsole::lost() const {
    if (capture_.lost() == 0) return {};
    return "no temporary file could be made for it: " + rig::SystemMessage(capture_.lost());
}

}  // namespace diag
