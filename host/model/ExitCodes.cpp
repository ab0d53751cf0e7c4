#include "ExitCodes.h"

namespace diag {

std::string ExitCodesHelp() {
    std::string text;
    for (const ExitCodeMeaning& exit : kExitCodes) {
        text += "  " + std::to_string(exit.code) + "  " + exit.meaning + "\n";
    }
    return text;
}

std::string JudgedExitCodesLine() {
    std::string text;
    for (const ExitCodeMeaning& exit : kExitCodes) {
        if (!exit.afterJudgement) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(exit.code) + " " + exit.meaning;
    }
    return text;
}

}  // namespace diag
