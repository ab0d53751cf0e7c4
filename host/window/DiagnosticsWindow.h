// The window: the doctor's run as it goes (its step, a progress bar,
// Cancel), then one row per area with its icon, title and reason, the
// selected area's details and what to do, the summary in the status bar;
// the server and the role to run again with; the report saved, the text
// copied, the support bundle written. A dialog of common controls, so that
// tab order, mnemonics, Enter and Esc, the system's colours and font and its
// DPI come with it.
#pragma once

#include "CommandLine.h"
#include "ModuleLibrary.h"

namespace diag {

// Shows the window until it is closed; false when a run was still inside
// the module then (the process must end without unloading it).
bool ShowDiagnosticsWindow(const TessaryLibrary& library, const Options& options);

}  // namespace diag
