// The host's exit codes and what each means, in one table: the command
// line's help and the metrics' help are drawn from it (and the published
// schema's list of codes is held to the help by the usage tests). A new
// code is one more row.
#pragma once

#include <string>

namespace diag {

enum ExitCode {
    kExitRan = 0,
    kExitAreaFailed = 1,
    kExitUsage = 2,
    kExitModuleMissing = 3,
    kExitExportMissing = 4,
    // 5 is left out: on Linux, Wine's own end of a crashed program
    // (0xC0000005) reads as 5.
    kExitInterrupted = 6,
    kExitCrashed = 7,
};

struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning;
    // A run that judged its areas can end with it; the metrics file holds
    // only such runs (one that stops earlier writes none).
    bool afterJudgement;
};

inline constexpr ExitCodeMeaning kExitCodes[] = {
    {kExitRan, "the inquiries ran, whatever they found (doctor: no area failed, warnings allowed)", true},
    {kExitAreaFailed, "doctor: an area failed (one not accepted with --ignore)", true},
    {kExitUsage, "bad usage, or an output file could not be written", true},
    {kExitModuleMissing, "Tessary.dll or vestrial.dll cannot be loaded", false},
    {kExitExportMissing, "an export an inquiry needs is missing (the other inquiries ran)", true},
    {kExitInterrupted, "interrupted by Ctrl-C or Ctrl-Break: what the run found so far is shown, no file replaced",
     false},
    {kExitCrashed, "tessary-diag crashed: what the run found so far is shown, no file replaced", false},
};

// Every code, one a line: "  N  meaning\n".
std::string ExitCodesHelp();
// The codes a judged run can end with, on one line: "N meaning, N meaning".
std::string JudgedExitCodesLine();

}  // namespace diag
