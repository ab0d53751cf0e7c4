/*
 * Turns the program's arguments into a ParsedCommandLine: either options with the steps to run, or
 * the text, error and exit code that end the run. Two tables drive it: one lists the inquiries
 * with their plan functions, the other the options with a bit mask of the inquiries that take
 * them, and Declare crosses the two into CLI11 subcommands. Parsing writes into Bound, whose words
 * the plan function of the chosen inquiry then turns into steps. A parse that throws goes to
 * ParseFailed, which rewrites CLI11's errors in the program's own words where it can and leaves
 * the rest to CLI11.
 */
#include "CommandLine.h"

#include <windows.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

#include "Doctor.h"
#include "Encoding.h"
#include "FileChecks.h"
#include "ServicesArea.h"
#include "Words.h"
#include "tessary.h"

namespace diag {
namespace {

constexpr char kVersion[] = "tessary-diag " TESSARY_RELEASE_VERSION;
// Closes the messages that Refusal builds; errors printed through app.exit come with CLI11's own
// closing lines instead.
constexpr char kHelpHint[] = "Run with --help for more information.\n";

std::string Footer() {
    return "Exit codes:\n" + ExitCodesHelp() +
           "The server inquiry stores keyinfo.xml in the working folder; `keys` reads it there.\n"
           "Inquiries, options and the words they take (kind, service, role, rule) are read in any case.";
}

// What one parse fills: the options, and the words that choose the steps.
struct Bound {
    // A reference into the ParsedCommandLine being filled, so a Bound must not outlive it.
    Options& options;
    // Starts as "all", so `drivers` without a kind plans Step::Drivers.
    std::string driverKind;
    std::string serviceName;
};

// The inquiries, one bit each, so that an option names those that take it.
enum InquiryBit : unsigned {
    kDriversBit = 1U << 0U,
    kServiceBit = 1U << 1U,
    kEnvBit = 1U << 2U,
    kServerBit = 1U << 3U,
    kKeysBit = 1U << 4U,
    kAllBit = 1U << 5U,
    kDoctorBit = 1U << 6U,
};
// The two inquiries that run through PlanEveryStep; an option marked with this mask is taken by
// both.
constexpr unsigned kEveryStepBits = kAllBit | kDoctorBit;

// A word that must be one of `names` (in any case): made the name itself,
// else refused with the names and the nearest of them.
class OneOf {
public:
    OneOf(const char* what, const char* plural, std::vector<std::string> names)
        : what_(what), plural_(plural), names_(std::move(names)) {}
    // CLI11 reads an empty result as acceptance and any other text as the refusal. The word is
    // rewritten in place, so "USB" is stored as "usb" and the plan functions can compare with
    // plain ==.
    std::string operator()(std::string& word) const {
        for (const std::string& name : names_) {
            if (Lowered(word) == Lowered(name)) {
                word = name;
                return {};
            }
        }
        return "unknown " + what_ + " \"" + word + "\"" + DidYouMean(word, names_) + "; the " + plural_ + " are " +
               Listed(names_);
    }

private:
    std::string what_;
    std::string plural_;
    std::vector<std::string> names_;
};

// The empty description keeps CLI11 from adding anything to the option's type name in the help.
CLI::Validator Word(const char* what, const char* plural, std::vector<std::string> names) {
    return CLI::Validator(OneOf(what, plural, std::move(names)), "");
}

// --timeout in decimal seconds, leading zeros and all; CLI11 alone would
// read 010 as octal and 0x10 as hexadecimal.
constexpr int kLongestTimeout = 600;
struct DecimalSeconds {
    std::string operator()(std::string& given) const {
        const std::string range = "give a whole number of seconds from 1 to " + std::to_string(kLongestTimeout) +
                                  " in decimal, e.g. --timeout " + std::to_string(kDefaultTimeoutSeconds);
        // Signs, points, blanks and prefixes all fail here, so "+5", "1.5" and "0x10" are refused
        // as not being numbers at all.
        if (given.empty() || given.find_first_not_of("0123456789") != std::string::npos) {
            return given + " is not a number of seconds: " + range;
        }
        // Strips leading zeros but keeps the last digit: "010" becomes "10". For "000" the search
        // finds nothing, the minimum falls back to the last position, and "0" remains to be
        // refused as out of range.
        const std::string digits = given.substr(std::min(given.find_first_not_of('0'), given.size() - 1));
        // The length is tested first, so std::stoi sees at most three digits and cannot overflow,
        // however long the given number is.
        if (digits.size() > 3 || std::stoi(digits) < 1 || std::stoi(digits) > kLongestTimeout) {
            return given + " is out of range: " + range;
        }
        // CLI11 converts the text after this step, so it has to receive the stripped digits; the
        // original "010" would still be open to an octal reading.
        given = digits;
        return {};
    }
};

// A host given as an empty text would leave the choice to KHX_HOST.
struct SomeHost {
    // Ends the refusal sentence: nothing for the host that `server` requires, and for --server the
    // advice to leave the option out.
    const char* otherwise;
    std::string operator()(const std::string& host) const {
        if (!host.empty()) return {};
        return std::string("the host is empty: name the key server by its host name or address") + otherwise;
    }
};

// CLI11's own file check asks the C library by the ANSI name; this one asks
// by the wide name, in CLI11's words.
struct ExistingFile {
    std::string operator()(const std::string& name) const {
        switch (rig::KindOfPath(name)) {
            case rig::PathKind::Missing: return "File does not exist: " + name;
            case rig::PathKind::Folder: return "File is actually a directory: " + name;
            case rig::PathKind::File: break;
        }
        return {};
    }
};

std::vector<std::string> RuleIds() {
    std::vector<std::string> ids;
    for (const DoctorRule& rule : DoctorRules()) {
        // Several rules may share an id; each id is kept once, in the order of its first rule, so
        // the refusal's list shows no repeats.
        if (std::find(ids.begin(), ids.end(), rule.id) == ids.end()) ids.emplace_back(rule.id);
    }
    return ids;
}

// The options of the inquiries, each declared once with the inquiries that
// take it.
CLI::Option* AddDriverKind(CLI::App& inquiry, Bound& b) {
    // The transform runs only on a word that was given; without one, driverKind keeps the value
    // ParseCommandLine set.
    return inquiry.add_option("kind", b.driverKind, "all (GetDriverStatus), parallel or usb")
        ->transform(Word("kind", "kinds", {"all", "parallel", "usb"}));
}
CLI::Option* AddServiceName(CLI::App& inquiry, Bound& b) {
    return inquiry
        .add_option("name", b.serviceName,
                    "The service: protection or keys, in any case; any other name is refused, no other text is "
                    "passed to the module")
        ->transform(Word("service", "services", {"protection", "keys"}))
        ->required();
}
CLI::Option* AddServerHost(CLI::App& inquiry, Bound& b) {
    // Fills the same field as --server does. No inquiry takes both, so the two cannot overwrite
    // each other.
    return inquiry.add_option("host", b.options.serverHost, "Host name or address of the key server")
        ->check(CLI::Validator(SomeHost{""}, ""))
        ->required();
}
CLI::Option* AddServer(CLI::App& inquiry, Bound& b) {
    return inquiry.add_option("--server", b.options.serverHost, "Key server to ask; without it, the one " TESSARY_HOST_VARIABLE " names")
        ->check(CLI::Validator(SomeHost{", or leave --server out to ask the one " TESSARY_HOST_VARIABLE " names"}, ""));
}
CLI::Option* AddType(CLI::App& inquiry, Bound& b) {
    return inquiry
        .add_option("--type", b.options.keyType,
                    "Key type name, for the server (" TESSARY_VANTORIX_KEY_TYPE " asks port " TESSARY_STRINGIZE(TESSARY_VANTORIX_PORT) ", any other port " TESSARY_STRINGIZE(TESSARY_QUORVANE_PORT) ") and the readers")
        ->capture_default_str();
}
CLI::Option* AddTimeout(CLI::App& inquiry, Bound& b) {
    // The default stands in options.timeoutSeconds before parsing and is captured for the help;
    // DecimalSeconds judges only a value that was typed.
    return inquiry
        .add_option("--timeout", b.options.timeoutSeconds,
                    "Wait at most this long for the key server, in seconds from 1 to 600 (the local inquiries are not "
                    "cut)")
        ->type_name("SECONDS")
        ->transform(CLI::Validator(DecimalSeconds(), ""))
        ->capture_default_str();
}
CLI::Option* AddFile(CLI::App& inquiry, Bound& b) {
    // The check runs during the parse, so a missing document or a folder is refused before any
    // step is planned.
    return inquiry
        .add_option("--file", b.options.keysFile, "Read this document instead of keyinfo.xml in the working folder")
        ->check(CLI::Validator(ExistingFile(), "FILE"));
}
CLI::Option* AddRole(CLI::App& inquiry, Bound& b) {
    return inquiry
        .add_option("--role", b.options.role, "What this machine is for; auto infers it from what is installed and set")
        ->transform(Word("role", "roles", {"auto", "client", "server", "local"}))
        ->capture_default_str();
}
CLI::Option* AddVerbose(CLI::App& inquiry, Bound& b) {
    return inquiry.add_flag("-v,--verbose", b.options.verbose, "Show the module's own lines under each area");
}
CLI::Option* AddHtml(CLI::App& inquiry, Bound& b) {
    // The path is only stored; the parse does not test whether the file can be written.
    return inquiry.add_option("--html", b.options.htmlFile, "Also write the report as one self-contained HTML file")
        ->type_name("FILE");
}
CLI::Option* AddProm(CLI::App& inquiry, Bound& b) {
    return inquiry
        .add_option("--prom", b.options.promFile,
                    "Also write the verdicts and key usage as Prometheus metrics, for a textfile collector")
        ->type_name("FILE");
}
CLI::Option* AddBundle(CLI::App& inquiry, Bound& b) {
    return inquiry
        .add_option("--bundle", b.options.bundleFile,
                    "Also write a support bundle: one ZIP of the reports, the module's log, the key document "
                    "and what made them, to attach to a case")
        ->type_name("FILE");
}
CLI::Option* AddOffline(CLI::App& inquiry, Bound& b) {
    return inquiry.add_flag("--offline", b.options.offline,
                            "Ask no key server: the server and its stored keys are not judged");
}
CLI::Option* AddIgnore(CLI::App& inquiry, Bound& b) {
    // An option that collects a list would by default go on taking the words that follow it. With
    // extra arguments off, each --ignore takes one rule, and `--ignore A B` leaves B over to be
    // refused.
    return inquiry
        .add_option("--ignore", b.options.ignored, "Accept this rule's warning or failure as known (repeatable)")
        ->type_name("RULE")
        ->transform(Word("rule", "rules", RuleIds()))
        ->allow_extra_args(false);
}

// The add function is called once for each inquiry in the mask. --timeout, with three bits,
// becomes three separate CLI11 options writing to one field, which is harmless because a run has
// exactly one inquiry.
struct OptionSpec {
    unsigned inquiries;
    CLI::Option* (*add)(CLI::App&, Bound&);
};
const OptionSpec kOptions[] = {
    {kDriversBit, AddDriverKind},
    {kServiceBit, AddServiceName},
    {kServerBit, AddServerHost},
    {kEveryStepBits, AddServer},
    {kServerBit | kKeysBit | kEveryStepBits, AddType},
    {kServerBit | kEveryStepBits, AddTimeout},
    {kKeysBit, AddFile},
    {kDoctorBit, AddRole},
    {kDoctorBit, AddVerbose},
    {kEveryStepBits, AddHtml},
    {kDoctorBit, AddProm},
    {kDoctorBit, AddBundle},
    {kEveryStepBits, AddOffline},
    {kDoctorBit, AddIgnore},
};

// The steps an inquiry plans, from its words.
void PlanDrivers(Bound& b) {
    const struct {
        const char* kind;
        Step step;
    } kinds[] = {{"all", Step::Drivers}, {"parallel", Step::Parallel}, {"usb", Step::Usb}};
    // The kind is already one of these exact names, by default or through the transform, so
    // exactly one step is added.
    for (const auto& kind : kinds) {
        if (b.driverKind == kind.kind) b.options.steps.push_back(kind.step);
    }
}
void PlanService(Bound& b) {
    // The module chooses the service by the text's first characters.
    b.options.serviceText = b.serviceName == "protection" ? kProtectionServiceText : kKeysServiceText;
    b.options.steps.push_back(Step::Service);
}
void PlanEnvironment(Bound& b) { b.options.steps.push_back(Step::Environment); }
void PlanServer(Bound& b) { b.options.steps.push_back(Step::Server); }
void PlanKeys(Bound& b) { b.options.steps.push_back(Step::Keys); }
void PlanEveryStep(Bound& b) {
    Options& o = b.options;
    // Needs options.command to be set before the plan runs; ParseCommandLine sees to that order.
    o.doctor = o.command == "doctor";
    // An empty host can only mean that --server was left out, because SomeHost refuses an empty
    // text.
    o.serverFromEnvironment = o.serverHost.empty();
    o.keysFromThisRun = true;
    // The order carries data: the environment step can name the server to ask, and the server step
    // stores the document that the keys step reads. --offline does not shorten this list; it
    // travels as a flag in the options.
    o.steps = {Step::Drivers,     Step::Parallel, Step::Usb,  Step::ProtectionService, Step::KeysService,
               Step::Environment, Step::Server,   Step::Keys};
}

struct InquirySpec {
    // Must be in lower case, because InquiryNamed lowers only the name it is asked for.
    const char* name;
    unsigned bit;
    const char* description;
    void (*plan)(Bound&);
    // An empty text means the inquiry has no hint of its own, and ParseFailed leaves the wording
    // to CLI11.
    const char* missing;  // what to give when its word is missing
};
const InquirySpec kInquiries[] = {
    {"drivers", kDriversBit, "Driver files, registry entries and the parallel device", PlanDrivers, ""},
    {"service", kServiceBit, "State of one key-server service (GetServiceStatus)", PlanService,
     "which service? name it: tessary-diag service protection, or tessary-diag service keys"},
    {"env", kEnvBit, "The key server " TESSARY_HOST_VARIABLE " directs key clients to (GetEnvironmentVar)", PlanEnvironment, ""},
    {"server", kServerBit, "Ask a network key server for its keys (GetNetworkServerDetails)", PlanServer,
     "which key server? name it by its host name or address: tessary-diag server HOST"},
    {"keys", kKeysBit, "Read a stored keyinfo.xml with ProdSrvVer and ParseFile", PlanKeys, ""},
    {"all", kAllBit,
     "Every inquiry: drivers, both services, " TESSARY_HOST_VARIABLE ", the server (--server, else " TESSARY_HOST_VARIABLE ") and its keys",
     PlanEveryStep, ""},
    {"doctor", kDoctorBit,
     "Every inquiry as `all` runs them, then one verdict per area with what to do (exit 1: one failed)",
     PlanEveryStep, ""},
};

// Null for a name outside the table.
const InquirySpec* InquiryNamed(const std::string& name) {
    for (const InquirySpec& inquiry : kInquiries) {
        if (Lowered(name) == inquiry.name) return &inquiry;
    }
    return nullptr;
}

std::vector<std::string> InquiryNames() {
    std::vector<std::string> names;
    for (const InquirySpec& inquiry : kInquiries) names.emplace_back(inquiry.name);
    return names;
}

void AddGlobalOptions(CLI::App& app, Options& o) {
    app.add_flag("--json", o.json, "Print one JSON document instead of the text report");
    app.add_option("--log", o.logFile, "Also write vestrial.dll's log of every record to FILE (appended)")
        ->type_name("FILE");
    app.add_flag("--redact", o.redact,
                 "Show the computer name, user names in paths, serial numbers and hosts as short tags, "
                 "the same for the same value on this machine");
    app.add_option("--module", o.modulePath, "Load this Tessary.dll instead of the one beside tessary-diag.exe")
        ->type_name("PATH");
}

void Declare(CLI::App& app, Bound& bound) {
    app.footer(Footer());
    app.get_formatter()->label("SUBCOMMAND", "INQUIRY");
    app.set_version_flag("--version", kVersion);
    // Exactly one inquiry per run; ParsedInquiry relies on this when it returns the first one
    // parsed.
    app.require_subcommand(1, 1);
    app.fallthrough();  // --json and --log may stand after the inquiry too
    app.ignore_case();  // the inquiries' names, inherited by each
    // CLI11 copies these defaults into options and subcommands as they are created, so this has to
    // come before the declarations below that depend on it.
    app.option_defaults()->ignore_case();
    AddGlobalOptions(app, bound.options);
    // Has to be set before the options are added: capture_default_str in AddType records the value
    // the field holds at that moment.
    bound.options.keyType = TESSARY_VANTORIX_KEY_TYPE;
    for (const InquirySpec& entry : kInquiries) {
        CLI::App* inquiry = app.add_subcommand(entry.name, entry.description);
        inquiry->group("Inquiries");
        for (const OptionSpec& option : kOptions) {
            if ((option.inquiries & entry.bit) != 0) option.add(*inquiry, bound);
        }
    }
}

// Windows tools answer /? with their help.
std::vector<std::string> Arguments(const std::vector<std::string>& given) {
    std::vector<std::string> arguments;
    arguments.reserve(given.size());
    for (const std::string& argument : given) arguments.push_back(argument == "/?" ? "--help" : argument);
    return arguments;
}

// Looks at the raw words before the parse, so that a command line which fails to parse still gets
// its error in the form asked for. Words after "--" are plain arguments, so the search ends there.
bool AsksForJson(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--") return false;
        if (Lowered(argument) == "--json") return true;
    }
    return false;
}

std::string Refusal(const std::string& text) { return "tessary-diag: " + text + "\n" + kHelpHint; }

// The names of every option `app` itself declares.
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 keeps these names without their dashes, so they are put back to match what the
        // user typed. Positional words are in neither list and are left out.
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

bool Declares(const CLI::App& app, const std::string& name) {
    for (const std::string& known : OptionNames(app)) {
        if (Lowered(known) == Lowered(name)) return true;
    }
    return false;
}

// "tessary-diag doctor --timeout SECONDS": the option where it belongs.
std::string Example(const CLI::App& owner, const std::string& word) {
    std::string example = "tessary-diag " + owner.get_name() + " " + word;
    const CLI::Option* option = owner.get_option_no_throw(word.substr(0, word.find('=')));
    // The placeholder is added only when the option needs a value and the word brought none:
    // "--timeout" becomes "--timeout SECONDS", while "--timeout=5" stays as typed and a flag such
    // as --verbose gets nothing.
    if (option != nullptr && option->get_expected_min() > 0 && word.find('=') == std::string::npos) {
        example += " " + option->get_type_name();
    }
    return example;
}

// An option word (--name or --name=value) that was not taken where it
// stood: one that belongs to an inquiry says where to put it, else the
// nearest option that could stand there.
std::string UnexpectedOption(const CLI::App& app, const CLI::App* inquiry, const std::string& word) {
    const std::string name = word.substr(0, word.find('='));
    std::vector<std::string> owners;
    for (const InquirySpec& entry : kInquiries) {
        // get_subcommand throws for an unknown name; these come from the same table that Declare
        // registered.
        if (Declares(*app.get_subcommand(entry.name), name)) owners.emplace_back(entry.name);
    }
    // The inquiry's own option, given before it.
    if (inquiry != nullptr && Declares(*inquiry, name)) {
        return name + " is an option of " + inquiry->get_name() + ": put it after the inquiry, as in " +
               Example(*inquiry, word);
    }
    if (!owners.empty()) {
        // The last owner in table order gives the example. For `drivers --timeout=5` the owners
        // are server, all and doctor, so the message ends with "tessary-diag doctor --timeout=5".
        const CLI::App& owner = *app.get_subcommand(owners.back());
        if (inquiry == nullptr) {
            return name + " is an option of " + Listed(owners) + ": put it after the inquiry, as in " +
                   Example(owner, word);
        }
        return name + " is an option of " + Listed(owners) + ", not of " + inquiry->get_name() + ", as in " +
               Example(owner, word);
    }
    // The nearest name is sought only among the program's own options and those of the chosen
    // inquiry, the ones that could stand on this command line.
    std::vector<std::string> here = OptionNames(app);
    if (inquiry != nullptr) {
        const std::vector<std::string> its = OptionNames(*inquiry);
        here.insert(here.end(), its.begin(), its.end());
    }
    // Removes both copies, the program's and the inquiry's, so that --help is not suggested for a
    // mistyped option.
    here.erase(std::remove(here.begin(), here.end(), "--help"), here.end());
    return "unknown option " + name + DidYouMean(name, here);
}

// A word CLI11 left over: an option out of place or unknown, an unknown
// inquiry, or an argument an inquiry does not take.
std::string Unexpected(const CLI::App& app, const CLI::App* inquiry, const std::vector<std::string>& rest) {
    // Options are looked for first, because a misplaced one often leaves its value over too: in
    // `--timeout 5 doctor` the message should be about --timeout, not about 5. A lone "-" counts
    // as an ordinary word. The caller guarantees that `rest` is not empty.
    for (const std::string& word : rest) {
        if (word.size() > 1 && word.front() == '-') return UnexpectedOption(app, inquiry, word);
    }
    if (inquiry == nullptr) {
        return "unknown inquiry \"" + rest.front() + "\"" + DidYouMean(rest.front(), InquiryNames()) +
               "; the inquiries are " + Listed(InquiryNames());
    }
    return inquiry->get_name() + " takes no argument \"" + rest.front() + "\"";
}

// Called without a filter, get_subcommands lists those that were parsed. Null means no inquiry was
// recognised.
const CLI::App* ParsedInquiry(const CLI::App& app) {
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    return parsed.empty() ? nullptr : parsed.front();
}

// A word of the inquiry's own refused: told after the inquiry's name, not
// after the word's place ("drivers: ...", not "kind: ...").
std::string PositionalTold(const CLI::App& inquiry, const std::string& refusal) {
    for (const CLI::Option* option : inquiry.get_options()) {
        if (!option->get_positional()) continue;
        const std::string place = option->get_name() + ": ";
        // CLI11 starts a validation message with the option's name, so "kind: unknown kind ..."
        // becomes "drivers: unknown kind ...". A refusal of a dashed option matches no positional,
        // and the empty result leaves it to CLI11's wording.
        if (refusal.compare(0, place.size(), place) == 0) return inquiry.get_name() + ": " + refusal.substr(place.size());
    }
    return {};
}

void ParseFailed(const CLI::App& app, const CLI::ParseError& e, ParsedCommandLine& parsed) {
    // Holds for each early return below; only the last branch, which also serves --help and
    // --version, can change it.
    parsed.exitCode = kExitUsage;
    const CLI::App* inquiry = ParsedInquiry(app);
    // Includes the words left over inside the inquiry, not just those before it.
    const std::vector<std::string> rest = app.remaining(true);
    const bool required = dynamic_cast<const CLI::RequiredError*>(&e) != nullptr;
    if (inquiry == nullptr && required && rest.empty()) {
        // No inquiry: the help says it all; the error stands in a JSON document's notes.
        parsed.shown = app.help();
        parsed.error = "tessary-diag: no inquiry given; the inquiries are " + Listed(InquiryNames()) + "\n";
        parsed.errorInHelp = true;
        return;
    }
    // CLI11 checks requirements before leftovers, so a mistyped inquiry such as `drvers` arrives
    // as a missing one with the word in `rest`. Testing both error types lets the message name the
    // word that caused it.
    if (!rest.empty() && (required || dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr)) {
        parsed.error = Refusal(Unexpected(app, inquiry, rest));
        return;
    }
    if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr && inquiry != nullptr) {
        const std::string told = PositionalTold(*inquiry, e.what());
        if (!told.empty()) {
            parsed.error = Refusal(told);
            return;
        }
    }
    const InquirySpec* entry = inquiry == nullptr ? nullptr : InquiryNamed(inquiry->get_name());
    // Reached for `service` or `server` given without its word and with nothing left over.
    if (required && entry != nullptr && *entry->missing != '\0') {
        parsed.error = Refusal(entry->name + std::string(": ") + entry->missing);
        return;
    }
    std::ostringstream shown;
    std::ostringstream error;
    // CLI11 also throws to answer --help and --version; exit then returns 0 and writes to `shown`.
    // Any other code is reduced to kExitUsage, so CLI11's own numbers never reach the caller.
    const int code = app.exit(e, shown, error);
    parsed.exitCode = code == 0 ? kExitRan : kExitUsage;
    parsed.shown = shown.str();
    if (!error.str().empty()) parsed.error = "tessary-diag: " + error.str();
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& given) {
    ParsedCommandLine parsed;
    std::vector<std::string> arguments = Arguments(given);
    // Set before the parse can throw, so it holds on the failure path as well.
    parsed.json = AsksForJson(arguments);
    Bound bound{parsed.options, "all", ""};
    CLI::App app{"Diagnoses this machine's hardware-key installation through Tessary.dll.", "tessary-diag"};
    Declare(app, bound);
    try {
        std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
        app.parse(arguments);
    } catch (const CLI::ParseError& e) {
        ParseFailed(app, e, parsed);
        return parsed;
    }
    const CLI::App* inquiry = ParsedInquiry(app);
    parsed.options.command = inquiry->get_name();
    // The name is that of a subcommand Declare made from the table, in the table's spelling
    // whatever case was typed, so the lookup cannot return null.
    const InquirySpec& entry = *InquiryNamed(parsed.options.command);
    entry.plan(bound);
    // Set only after the plan has filled the steps; a failed parse returns earlier without it.
    parsed.run = true;
    return parsed;
}

}  // namespace diag
