#include "SimOptions.h"

#include <windows.h>

#include <CLI/CLI.hpp>
#include <string>

#include "FileChecks.h"
#include "Owners.h"
#include "SystemText.h"
#include "WideText.h"
#include "tessary.h"

namespace sim {
namespace {

constexpr unsigned short kQuorvanePort = TESSARY_QUORVANE_PORT;

// Every option's description at its column, at least two spaces from the
// option, or on the next line where the option is too long for that.
class HelpFormatter : public CLI::Formatter {
public:
    // The entry is built as one string. With a column of 30, an option text of 28 characters, its
    // two leading spaces included, gets two spaces and then the description; one of 29 leaves too
    // little room, so the description starts on the next line.
    std::string make_option(const CLI::Option* option, bool positional) const override {
        const std::size_t column = get_column_width();
        std::string line = "  " + make_option_name(option, positional) + make_option_opts(option);
        const std::string description = make_option_desc(option);
        if (description.empty()) return line + "\n";
        const std::string indent(column, ' ');
        line += line.size() + 2 <= column ? std::string(column - line.size(), ' ') : "\n" + indent;
        // A line break inside a description is followed by the indent, so its later lines stay in
        // the same column.
        for (const char c : description) line += c == '\n' ? "\n" + indent : std::string(1, c);
        return line + "\n";
    }
};

// --document: checked by its wide name, as it is opened.
std::string ExistingFile(const std::string& name) {
    switch (rig::KindOfPath(name)) {
        case rig::PathKind::Missing: return "File does not exist: " + name;
        case rig::PathKind::Folder: return "File is actually a directory: " + name;
        case rig::PathKind::File: break;
    }
    return {};
}

// The system's text for an error, without its final full stop.
std::string SystemMessage(DWORD code) {
    std::string text = rig::SystemMessage(code);
    // "Access is denied.\r\n" becomes "Access is denied", so that " (error 5)" can follow it. A
    // text without any other character is returned as it is.
    const std::size_t end = text.find_last_not_of(" \r\n.");
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

// --log: opened as each line will open it (appending, made when missing),
// so that a log that cannot be written is told at once rather than lost
// silently. Empty, or why it cannot be used.
std::string LogFileRefused(const std::string& name) {
    const rig::LogFileCheck log = rig::CheckLogFile(name);
    const std::string named = "--log " + name;
    if (log.folder) return named + ": this is a folder; the log is a file";
    if (log.usable()) return {};
    return named + ": the log cannot be opened: " + SystemMessage(log.error) + " (error " + std::to_string(log.error) + ")";
}

}  // namespace

ParsedSimOptions ParseSimOptions(const std::vector<std::string>& arguments) {
    ParsedSimOptions parsed;
    SimOptions& o = parsed.options;
    CLI::App app{"Answers like a network key server's web status port: GET / and GET /keyinfo.xml.",
                 "keyserver-sim"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", "keyserver-sim " TESSARY_RELEASE_VERSION);
    app.footer(
        "Without --document and --key it serves two keys. Stops on Ctrl-C (or the service stop control).\n"
        "A document that cannot be read when asked for is answered with 500.\n"
        "Exit codes: 0 stopped cleanly, 1 cannot serve (the address is in use, or not this machine's),\n"
        "2 bad usage (a --document that is not there, an --address that is not an IPv4 address,\n"
        "a --log that cannot be written). /? shows this help.");
    app.add_option("--address", o.address, "IPv4 address to listen on")->capture_default_str()->check(CLI::ValidIPV4);
    CLI::Option* port = app.add_option("--port", o.port, "Port to listen on (Vantorix servers: 6002)")
                            ->capture_default_str()
                            ->check(CLI::Range(1, 65535));
    bool quorvane = false;
    app.add_flag("--quorvane", quorvane, "Listen on 7002, the port asked for other key types than Vantorix")
        ->excludes(port);
    CLI::Option* document =
        app.add_option("--document", o.documentFile, "Serve this file as keyinfo.xml, byte for byte (read per request)")
            ->check(CLI::Validator(ExistingFile, "FILE"));
    std::vector<std::string> keyOptions;
    app.add_option("--key", keyOptions,
                   "A key of the generated document, TYPE:SERIAL:HARDLIMIT:INUSE:PART; TYPE is VTX, ZDL or ZQW "
                   "(KeyType 0, 1 or 3), or any other KeyType text, to simulate a key the readers skip")
        ->excludes(document)
        ->type_name("KEY");
    app.add_option("--server-version", o.serverVersion, "ServerVersion of the generated document")
        ->capture_default_str();
    app.add_option("--log", o.logFile, "Append the request log to FILE instead of standard output")->type_name("FILE");
    app.add_flag("--service", o.service, "Run as a Windows service (as the service's command line)");
    // Windows tools answer /? with their help. CLI11 takes the arguments
    // last first.
    std::vector<std::string> reversed;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(*it == "/?" ? "--help" : *it);
    try {
        app.parse(reversed);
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
            rig::WriteErrorText("keyserver-sim: " + error + "\n");
            parsed.exitCode = 2;
            return parsed;
        }
        o.keys.push_back(key);
    }
    if (!o.logFile.empty()) {
        const std::string refused = LogFileRefused(o.logFile);
        if (!refused.empty()) {
            rig::WriteErrorText("keyserver-sim: " + refused + "\n");
            parsed.exitCode = 2;
            return parsed;
        }
    }
    if (o.documentFile.empty() && o.keys.empty()) {
        o.keys = {{"0", "3F2A0B11", "25", "3", "KV1000-01"}, {"3", "51C4D7E2", "10", "1", "QH2000-03"}};
    }
    parsed.run = true;
    return parsed;
}

}  // namespace sim
