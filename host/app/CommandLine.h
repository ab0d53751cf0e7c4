// The command line: which inquiries to run and how to show them.
#pragma once

#include <string>
#include <vector>

#include "AreaSpec.h"
#include "ExitCodes.h"

namespace diag {

// How long the host waits for a key server by default, in seconds.
constexpr int kDefaultTimeoutSeconds = 30;

struct Options {
    std::vector<Step> steps;
    std::string serviceText;  // service NAME: the text the export is passed
    std::string serverHost;   // server HOST / all --server HOST
    bool serverFromEnvironment = false;  // all without --server: KHX_HOST
    bool keysFromThisRun = false;        // all: the readers only on a document this run stored
    std::string keyType;
    std::string keysFile;     // keys --file PATH
    bool json = false;
    std::string logFile;
    std::string modulePath;
    std::string command;      // the inquiry as named on the command line ("all", "doctor", ...)
    bool doctor = false;      // judge the findings: one verdict per area
    std::string role = "auto";  // doctor --role
    bool verbose = false;     // doctor -v: the module's own lines under each area
    std::string htmlFile;     // doctor/all --html FILE
    std::string promFile;     // doctor --prom FILE
    std::string bundleFile;   // doctor --bundle FILE: the support bundle (a ZIP)
    bool offline = false;     // doctor/all --offline: no network inquiry
    std::vector<std::string> ignored;  // doctor --ignore RULE: problems accepted as known
    bool redact = false;      // --redact: names, serials and hosts as tags in every output
    int timeoutSeconds = kDefaultTimeoutSeconds;  // server/all/doctor --timeout: the wait for the key server
};

struct ParsedCommandLine {
    Options options;
    bool run = false;  // false: help, version or an error, nothing to run
    int exitCode = kExitRan;
    bool json = false;    // --json was given, even where the rest did not parse
    std::string shown;    // help or version, for standard output
    std::string error;    // what was wrong, for standard error (with a hint at --help)
    bool errorInHelp = false;  // no inquiry: the help shown tells it, the error is for --json
};

// Parses the arguments after the program's name, without printing; texts
// are UTF-8. `/?` asks for help as --help does, and no inquiry at all shows
// the top-level help (bad usage).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);


}  // namespace diag
