#include "SimOptions.h"

#include <CLI/CLI.hpp>

#include "tessary.h"

namespace sim {
namespace {

constexpr unsigned short kQuorvanePort = 7002;

}  // namespace

ParsedSimOptions ParseSimOptions(int argc, char** argv) {
    ParsedSimOptions parsed;
    SimOptions& o = parsed.options;
    CLI::App app{"Answers like a network key server's web status port: GET / and GET /keyinfo.xml.",
                 "keyserver-sim"};
    app.set_version_flag("--version", "keyserver-sim " TESSARY_RELEASE_VERSION);
    app.footer(
        "Without --document and --key it serves two keys. Stops on Ctrl-C (or the service stop control).\n"
        "A document that cannot be read when asked for is answered with 500.\n"
        "Exit codes: 0 stopped cleanly, 1 cannot serve (the address is in use, or not this machine's),\n"
        "2 bad usage (a --document that is not there, an --address that is not an IPv4 address).");
    app.add_option("--address", o.address, "IPv4 address to listen on")->capture_default_str()->check(CLI::ValidIPV4);
    CLI::Option* port = app.add_option("--port", o.port, "Port to listen on (Vantorix servers: 6002)")
                            ->capture_default_str()
                            ->check(CLI::Range(1, 65535));
    bool quorvane = false;
    app.add_flag("--quorvane", quorvane, "Listen on 7002, the port asked for other key types than Vantorix")
        ->excludes(port);
    CLI::Option* document =
        app.add_option("--document", o.documentFile, "Serve this file as keyinfo.xml, byte for byte (read per request)")
            ->check(CLI::ExistingFile);
    std::vector<std::string> keyOptions;
    app.add_option("--key", keyOptions,
                   "A key of the generated document, TYPE:SERIAL:HARDLIMIT:INUSE:PART; TYPE is VTX, ZDL or ZQW "
                   "(KeyType 0, 1 or 3), or any other KeyType text, to simulate a key the readers skip")
        ->excludes(document)
        ->type_name("KEY");
    app.add_option("--server-version", o.serverVersion, "ServerVersion of the generated document")
        ->capture_default_str();
    app.add_option("--log", o.logFile, "Append the request log to FILE instead of standard output");
    app.add_flag("--service", o.service, "Run as a Windows service (as the service's command line)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        parsed.exitCode = code == 0 ? 0 : 2;
        return parsed;
    }
    if (quorvane) o.port = kQuorvanePort;
    for (const std::string& option : keyOptions) {
        SimKey key;
        std::string error;
        if (!ParseKeyOption(option, key, error)) {
            std::fprintf(stderr, "keyserver-sim: %s\n", error.c_str());
            parsed.exitCode = 2;
            return parsed;
        }
        o.keys.push_back(key);
    }
    if (o.documentFile.empty() && o.keys.empty()) {
        o.keys = {{"0", "3F2A0B11", "25", "3", "KV1000-01"}, {"3", "51C4D7E2", "10", "1", "QH2000-03"}};
    }
    parsed.run = true;
    return parsed;
}

}  // namespace sim
