// tessary-diag: the diagnostic host. Loads Tessary.dll as any host does,
// runs the inquiries the command line names and shows what they found (as
// text, as one JSON document, as an HTML page); doctor judges the findings,
// area by area, and with --prom writes its verdicts as metrics.
#include <windows.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Encoding.h"
#include "Output.h"
#include "Run.h"
#include "RunEnding.h"

// wmain: the command line in wide characters, so that names outside the
// ANSI code page arrive whole; inside, they are UTF-8.
int wmain(int argc, wchar_t** argv) {
    // Taken before the module's console capture redirects standard output.
    diag::Output out(STD_OUTPUT_HANDLE);
    diag::Output errors(STD_ERROR_HANDLE);
    // A crash never reads as success: it ends with an exit code of its own.
    diag::InstallCrashHandlers(errors);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(diag::Utf8FromWide(argv[i]));
    return diag::Run(diag::ParseCommandLine(arguments), out, errors);
}
