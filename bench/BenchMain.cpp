// tessary-bench: the Windows side of scripts/bench. Each command runs one
// measurement in this process and appends its figures to the results file.
#include <CLI/CLI.hpp>
#include <string>

#include "Measures.h"
#include "Results.h"

// The options are bound to these locals before parsing, so their initial values serve as the
// defaults and the parser writes straight into them.
int main(int argc, char** argv) {
    CLI::App app{"Measures Tessary.dll's server inquiry and readers against the bare calls."};
    std::string results, host = "127.0.9.1", measure = "inquiry", label, document;
    bench::RunShape shape;
    app.add_option("--results", results, "File the figures are appended to (default: standard output)");
    // Exactly one subcommand must be given; none, or two, is a parse error.
    app.require_subcommand(1);
    auto* inquiry = app.add_subcommand("inquiry", "GetNetworkServerDetails against the bare WinINet sequence");
    auto* stream = app.add_subcommand("stream", "Whole inquiries on a large document, module and bare");
    auto* readers = app.add_subcommand("readers", "ParseFile and ProdSrvVer on a document");
    auto* check = app.add_subcommand("check", "That the bare sequence makes the inquiry's calls (no timing)");
    // The timed commands share one RunShape, which works because a run has only one of them. The
    // check command times nothing and takes none of these options.
    for (CLI::App* c : {inquiry, stream, readers}) {
        c->add_option("--warmup", shape.warmup, "Calls of each variant before timing");
        c->add_option("--reps", shape.reps, "Timed batches of each variant");
        c->add_option("--calls", shape.calls, "Calls in one batch");
    }
    for (CLI::App* c : {inquiry, stream}) c->add_option("--host", host, "The key server's address");
    inquiry->add_option("--measure", measure, "Name of the figures (one per server)");
    for (CLI::App* c : {stream, readers}) c->add_option("--label", label, "Name of the document size")->required();
    readers->add_option("--document", document, "The document to read")->required();
    // The macro itself returns from main on a bad command line or a help request, so nothing below
    // runs then.
    CLI11_PARSE(app, argc, argv);

    if (!results.empty()) bench::OpenResults(results);
    // A subcommand tests true when it was the one given. This one decides the exit code; the
    // measurements below end in 0.
    if (*check) return bench::RunSelfCheck();
    if (*inquiry) bench::MeasureInquiry(shape, host, measure);
    if (*stream) bench::MeasureStream(shape, host, label);
    if (*readers) bench::MeasureReaders(shape, document, label);
    return 0;
}
