// tessary-bench: the Windows side of scripts/bench. Each command runs one
// measurement in this process and appends its figures to the results file.
#include <CLI/CLI.hpp>
#include <string>

#include "Measures.h"
#include "Results.h"

namespace {

void AddShape(CLI::App* command, bench::RunShape& shape) {
    command->add_option("--warmup", shape.warmup, "Calls of each variant before timing");
    command->add_option("--reps", shape.reps, "Timed batches of each variant");
    command->add_option("--calls", shape.calls, "Calls in one batch");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Measures Tessary.dll's exports against the bare system calls they make."};
    std::string results, state = "absent", host = "127.0.9.1", variant = "module", label, document, before;
    bench::RunShape shape;
    app.add_option("--results", results, "File the figures are appended to (default: standard output)");
    app.add_option("--before", before, "An earlier build of the module in this folder, timed beside this one");
    app.require_subcommand(1);

    auto* env = app.add_subcommand("env", "GetEnvironmentVar against getenv and the bare sequence");
    auto* drivers = app.add_subcommand("drivers", "GetDriverStatus against its bare calls");
    auto* services = app.add_subcommand("services", "GetServiceStatus against its bare calls");
    auto* machine = app.add_subcommand("machine", "Prepare the machine state of this prefix");
    auto* inquiry = app.add_subcommand("inquiry", "GetNetworkServerDetails against the bare WinINet sequence");
    auto* stream = app.add_subcommand("stream", "Whole inquiries of one variant on a large document");
    auto* readers = app.add_subcommand("readers", "ParseFile and ProdSrvVer on a document");
    auto* check = app.add_subcommand("check", "That each bare sequence does what its export does (no timing)");
    for (CLI::App* c : {env, drivers, services, inquiry, stream, readers}) AddShape(c, shape);
    for (CLI::App* c : {drivers, services, machine}) c->add_option("--state", state, "absent or installed");
    for (CLI::App* c : {inquiry, stream}) c->add_option("--host", host, "The key server's address");
    std::string measure = "inquiry";
    inquiry->add_option("--measure", measure, "Name of the figures (one per server)");
    stream->add_option("--variant", variant, "module, bare, bare-64k (65536-byte chunks) or bare-nocache (no cache file)");
    for (CLI::App* c : {stream, readers}) c->add_option("--label", label, "Name of the document size")->required();
    readers->add_option("--document", document, "The document to read")->required();
    CLI11_PARSE(app, argc, argv);

    if (!results.empty()) bench::OpenResults(results);
    if (*check) return bench::RunSelfCheck();
    if (*env) bench::MeasureEnvironment(shape, before);
    if (*drivers) bench::MeasureDrivers(shape, state);
    if (*services) bench::MeasureServices(shape, state);
    if (*machine) return bench::PrepareMachine(state);
    if (*inquiry) bench::MeasureInquiry(shape, host, measure, before);
    if (*stream) bench::MeasureStream(shape, host, variant, label);
    if (*readers) bench::MeasureReaders(shape, document, label, before);
    return 0;
}
