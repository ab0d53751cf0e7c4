/*
 * Registers a callback for report records, loads the library at run time, calls one export and
 * prints what its result says.
 */
#include <windows.h>
#include <stdio.h>
#include "tessary.h"
#include "vestrial.h"

static int __cdecl OnRecord(void*, const VestrialRecord* r) {
    if (r->kind == VESTRIAL_RECORD_LINE) printf("%s %s\n", r->tag, r->text);
    return 0;
}

int main() {
    VestrialSetSink(&OnRecord, nullptr, VESTRIAL_SINK_ONLY);  // before the first line
    HMODULE tessary = LoadLibraryA("Tessary.dll");
    if (!tessary) {
        fprintf(stderr, "Tessary.dll cannot be loaded (error %lu)\n", GetLastError());
        return 1;
    }
    // The pointer type comes from the header's declaration, so the call keeps its signature and
    // calling convention.
    auto getEnvironmentVar =
        reinterpret_cast<decltype(&GetEnvironmentVar)>(GetProcAddress(tessary, "GetEnvironmentVar"));
    if (!getEnvironmentVar) {
        fprintf(stderr, "Tessary.dll has no GetEnvironmentVar\n");
        return 1;
    }
    int result = getEnvironmentVar(nullptr);  // the line "KHX HOST : ..." has reached OnRecord
    // Both answers end with exit code 0; 1 means a failed load or lookup.
    printf("%s\n", result == TESSARY_ENVIRONMENT_REPORTED ? "KHX_HOST is set" : "KHX_HOST is not set");
    VestrialSetSink(nullptr, nullptr, VESTRIAL_SINK_ONLY);
    FreeLibrary(tessary);
}
