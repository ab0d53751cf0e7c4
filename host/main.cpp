// tessary-diag: loads Tessary.dll as a diagnostic host does and runs its
// inquiries, printing the module's report lines as they come.
#include <windows.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "tessary.h"
#include "vestrial.h"

namespace {

constexpr int kExitModuleMissing = 3;

int __cdecl PrintRecord(void*, const VestrialRecord* record) {
    if (record->kind == VESTRIAL_RECORD_LINE) std::printf("%s %s\n", record->tag, record->text);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Diagnoses a machine's hardware-key installation through Tessary.dll."};
    app.set_version_flag("--version", "tessary-diag 1.3");
    app.require_subcommand(1);
    app.add_subcommand("env", "Report the key-server environment variable KHX_HOST");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    HMODULE module = ::LoadLibraryA("Tessary.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "tessary-diag: Tessary.dll cannot be loaded (error %lu)\n", ::GetLastError());
        return kExitModuleMissing;
    }
    VestrialSetSink(&PrintRecord, nullptr, VESTRIAL_SINK_AND_LOG);
    using EnvironmentFn = int(__cdecl*)(char*);
    auto getEnvironmentVar =
        reinterpret_cast<EnvironmentFn>(reinterpret_cast<void*>(::GetProcAddress(module, "GetEnvironmentVar")));
    if (getEnvironmentVar == nullptr) {
        std::fprintf(stderr, "tessary-diag: Tessary.dll has no export GetEnvironmentVar\n");
        return kExitModuleMissing;
    }
    const int result = getEnvironmentVar(nullptr);
    std::printf("GetEnvironmentVar: %d (%s)\n", result, result == 0 ? "KHX_HOST is set" : "KHX_HOST is not set");
    VestrialSetSink(nullptr, nullptr, 0);
    ::FreeLibrary(module);
    return 0;
}
