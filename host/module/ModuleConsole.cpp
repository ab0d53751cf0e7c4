#include "ModuleConsole.h"

#include "AnsiText.h"
#include "SystemText.h"

namespace diag {

std::string ModuleConsole::drain() { return AnsiText::AsGiven(capture_.drain()).utf8(); }

std::string ModuleConsole::lost() const {
    if (capture_.lost() == 0) return {};
    return "no temporary file could be made for it: " + rig::SystemMessage(capture_.lost());
}

}  // namespace diag
