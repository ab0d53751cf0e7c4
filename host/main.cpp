// tessary-diag: the diagnostic host. Loads Tessary.dll as any host does,
// runs the inquiries the command line names and shows what they found (as
// text, as one JSON document, as an HTML page); doctor judges the findings,
// area by area, and with --prom writes its verdicts as metrics.
#include <windows.h>

#include "CommandLine.h"
#include "Output.h"
#include "Run.h"

int main(int argc, char** argv) {
    // Taken before the module's console capture redirects standard output.
    diag::Output out(STD_OUTPUT_HANDLE);
    diag::Output errors(STD_ERROR_HANDLE);
    return diag::Run(diag::ParseCommandLine(argc, argv), out, errors);
}
