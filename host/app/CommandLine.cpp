#include "CommandLine.h"

#include <windows.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <sstream>

#include "Doctor.h"
#include "Encoding.h"
#include "tessary.h"

namespace diag {

const char kProtectionServiceText[] = "S";
const char kKeysServiceText[] = "H";

namespace {

constexpr char kVersion[] = "tessary-diag " TESSARY_RELEASE_VERSION;

std::string Footer() {
    return "Exit codes:\n" + ExitCodesHelp() +
           "The server inquiry stores keyinfo.xml in the working folder; `keys` reads it there.";
}

struct DriverKind {
    const char* name;
    Step step;
};
const DriverKind kDriverKinds[] = {{"all", Step::Drivers}, {"parallel", Step::Parallel}, {"usb", Step::Usb}};

// The services by the names `service` takes, in any case, each with the
// text the export is passed (the module chooses by its first two characters).
struct ServiceName {
    const char* name;
    const char* text;
};
const ServiceName kServiceNames[] = {{"protection", kProtectionServiceText}, {"keys", kKeysServiceText}};

const char* ServiceTextFor(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const ServiceName& service : kServiceNames) {
        if (lower == service.name) return service.text;
    }
    return nullptr;
}

std::string ServiceNames() {
    std::string names;
    for (const ServiceName& service : kServiceNames) names += (names.empty() ? "" : ", ") + std::string(service.name);
    return names;
}

// The inquiries that ask a key server bound their wait for it.
void AddTimeout(CLI::App& inquiry, Options& o) {
    inquiry
        .add_option("--timeout", o.timeoutSeconds,
                    "Wait at most this long for the key server (the local inquiries are not cut)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1, 600))
        ->capture_default_str();
}

constexpr char kHelpHint[] = "Run with --help for more information.\n";
constexpr char kOfflineHelp[] = "Ask no key server: the server and its stored keys are not judged";

// --ignore names a rule the doctor has; else bad usage, with the ids.
bool UnknownRule(const std::vector<std::string>& ignored, ParsedCommandLine& parsed) {
    std::vector<std::string> ids;
    for (const DoctorRule& rule : DoctorRules()) {
        if (std::find(ids.begin(), ids.end(), rule.id) == ids.end()) ids.emplace_back(rule.id);
    }
    for (const std::string& id : ignored) {
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
        std::string list;
        for (const std::string& known : ids) list += (list.empty() ? "" : ", ") + known;
        parsed.exitCode = kExitUsage;
        parsed.error = "tessary-diag: --ignore: unknown rule \"" + id + "\"; the rules are " + list +
                       "\n" + kHelpHint;
        return true;
    }
    return false;
}

// Windows tools answer /? with their help.
std::vector<std::string> Arguments(const std::vector<std::string>& given) {
    std::vector<std::string> arguments;
    arguments.reserve(given.size());
    for (const std::string& argument : given) arguments.push_back(argument == "/?" ? "--help" : argument);
    return arguments;
}

// CLI11's own file check asks the C library by the ANSI name; this one asks
// by the wide name, in CLI11's words.
CLI::Validator ExistingFile() {
    return CLI::Validator(
        [](const std::string& name) -> std::string {
            const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(name).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return "File does not exist: " + name;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "File is actually a directory: " + name;
            return {};
        },
        "FILE");
}

bool AsksForJson(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--") return false;
        if (argument == "--json") return true;
    }
    return false;
}

std::string InquiryNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* inquiry : app.get_subcommands([](const CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + inquiry->get_name();
    }
    return names;
}

// No inquiry parsed: none given (the top-level help), an unknown one, or a
// word CLI11 did not take.
void NoInquiry(const CLI::App& app, ParsedCommandLine& parsed) {
    const std::vector<std::string> rest = app.remaining();
    parsed.exitCode = kExitUsage;
    if (rest.empty()) {
        // The help says it all; the error stands in a JSON document's notes.
        parsed.shown = app.help();
        parsed.error = "tessary-diag: no inquiry given; the inquiries are " + InquiryNames(app) + "\n";
        parsed.errorInHelp = true;
    } else if (rest.front().compare(0, 1, "-") != 0) {
        parsed.error = "tessary-diag: unknown inquiry \"" + rest.front() + "\"; the inquiries are " +
                       InquiryNames(app) + "\n" + kHelpHint;
    } else {
        parsed.error = "tessary-diag: unknown option " + rest.front() + "\n" + kHelpHint;
    }
}

void ParseFailed(const CLI::App& app, const CLI::ParseError& e, ParsedCommandLine& parsed) {
    if (app.get_subcommands().empty() && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        NoInquiry(app, parsed);
        return;
    }
    std::ostringstream shown;
    std::ostringstream error;
    const int code = app.exit(e, shown, error);
    parsed.exitCode = code == 0 ? kExitRan : kExitUsage;
    parsed.shown = shown.str();
    if (!error.str().empty()) parsed.error = "tessary-diag: " + error.str();
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& given) {
    ParsedCommandLine parsed;
    std::vector<std::string> arguments = Arguments(given);
    parsed.json = AsksForJson(arguments);
    Options& o = parsed.options;
    CLI::App app{"Diagnoses this machine's hardware-key installation through Tessary.dll.", "tessary-diag"};
    app.footer(Footer());
    app.get_formatter()->label("SUBCOMMAND", "INQUIRY");
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1, 1);
    app.fallthrough();  // --json and --log may stand after the inquiry too
    app.add_flag("--json", o.json, "Print one JSON document instead of the text report");
    app.add_option("--log", o.logFile, "Also write vestrial.dll's log of every record to FILE (appended)")
        ->type_name("FILE");
    app.add_flag("--redact", o.redact,
                 "Show the computer name, user names in paths, serial numbers and hosts as short tags, "
                 "the same for the same value on this machine");
    app.add_option("--module", o.modulePath, "Load this Tessary.dll instead of the one beside tessary-diag.exe")
        ->type_name("PATH");

    std::string driverKind = "all";
    CLI::App* drivers = app.add_subcommand("drivers", "Driver files, registry entries and the parallel device");
    drivers->add_option("kind", driverKind, "all (GetDriverStatus), parallel or usb")
        ->check(CLI::IsMember({"all", "parallel", "usb"}));

    std::string serviceName;
    CLI::App* service = app.add_subcommand("service", "State of one key-server service (GetServiceStatus)");
    service
        ->add_option("name", serviceName, "The service: protection or keys (in any case)")
        ->required();

    app.add_subcommand("env", "The key server KHX_HOST directs key clients to (GetEnvironmentVar)");

    const std::string defaultType = TESSARY_VANTORIX_KEY_TYPE;
    o.keyType = defaultType;
    CLI::App* server = app.add_subcommand("server", "Ask a network key server for its keys (GetNetworkServerDetails)");
    server->add_option("host", o.serverHost, "Host name or address of the key server")->required();
    server->add_option("--type", o.keyType, "Key type name: Vantorix asks port 6002, any other port 7002")
        ->capture_default_str();
    AddTimeout(*server, o);

    CLI::App* keys = app.add_subcommand("keys", "Read a stored keyinfo.xml with ProdSrvVer and ParseFile");
    keys->add_option("--type", o.keyType, "Key type name passed to ParseFile")->capture_default_str();
    keys->add_option("--file", o.keysFile, "Read this document instead of keyinfo.xml in the working folder")
        ->check(ExistingFile());

    CLI::App* all = app.add_subcommand(
        "all", "Every inquiry: drivers, both services, KHX_HOST, the server (--server, else KHX_HOST) and its keys");
    all->add_option("--server", o.serverHost, "Key server to ask; without it, the one KHX_HOST names");
    all->add_option("--type", o.keyType, "Key type name for the server and the readers")->capture_default_str();
    AddTimeout(*all, o);
    all->add_option("--html", o.htmlFile, "Also write the report as one self-contained HTML file")->type_name("FILE");
    all->add_flag("--offline", o.offline, kOfflineHelp);

    CLI::App* doctor = app.add_subcommand(
        "doctor", "Every inquiry as `all` runs them, then one verdict per area with what to do (exit 1: one failed)");
    doctor->add_option("--server", o.serverHost, "Key server to ask; without it, the one KHX_HOST names");
    doctor->add_option("--type", o.keyType, "Key type name for the server and the readers")->capture_default_str();
    AddTimeout(*doctor, o);
    doctor->add_option("--role", o.role, "What this machine is for; auto infers it from what is installed and set")
        ->check(CLI::IsMember({"auto", "client", "server", "local"}))
        ->capture_default_str();
    doctor->add_flag("-v,--verbose", o.verbose, "Show the module's own lines under each area");
    doctor->add_option("--html", o.htmlFile, "Also write the report as one self-contained HTML file")
        ->type_name("FILE");
    doctor->add_option("--prom", o.promFile,
                       "Also write the verdicts and key usage as Prometheus metrics, for a textfile collector")
        ->type_name("FILE");
    doctor->add_option("--bundle", o.bundleFile,
                       "Also write a support bundle: one ZIP of the reports, the module's log, the key document "
                       "and what made them, to attach to a case")
        ->type_name("FILE");
    doctor->add_flag("--offline", o.offline, kOfflineHelp);
    doctor->add_option("--ignore", o.ignored, "Accept this rule's warning or failure as known (repeatable)")
        ->type_name("RULE")
        ->allow_extra_args(false);

    for (CLI::App* inquiry : app.get_subcommands([](const CLI::App*) { return true; })) inquiry->group("Inquiries");
    try {
        std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
        app.parse(arguments);
    } catch (const CLI::ParseError& e) {
        ParseFailed(app, e, parsed);
        return parsed;
    }

    if (drivers->parsed()) {
        for (const DriverKind& kind : kDriverKinds) {
            if (driverKind == kind.name) o.steps.push_back(kind.step);
        }
    } else if (service->parsed()) {
        const char* text = ServiceTextFor(serviceName);
        if (text == nullptr) {
            parsed.exitCode = kExitUsage;
            parsed.error = "tessary-diag: unknown service \"" + serviceName + "\"; the services are " + ServiceNames() +
                           "\n" + kHelpHint;
            return parsed;
        }
        o.serviceText = text;
        o.steps.push_back(Step::Service);
    } else if (app.got_subcommand("env")) {
        o.steps.push_back(Step::Environment);
    } else if (server->parsed()) {
        o.steps.push_back(Step::Server);
    } else if (keys->parsed()) {
        o.steps.push_back(Step::Keys);
    } else if (all->parsed() || doctor->parsed()) {
        o.doctor = doctor->parsed();
        o.serverFromEnvironment = o.serverHost.empty();
        o.keysFromThisRun = true;
        o.steps = {Step::Drivers,     Step::Parallel, Step::Usb,  Step::ProtectionService, Step::KeysService,
                   Step::Environment, Step::Server,   Step::Keys};
    }
    for (const CLI::App* inquiry : app.get_subcommands()) o.command = inquiry->get_name();
    if (!UnknownRule(o.ignored, parsed)) parsed.run = true;
    return parsed;
}

}  // namespace diag
