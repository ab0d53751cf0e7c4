// tessary-bench check: that each bare sequence does what its export does, so
// that the ratios compare like with like. In each machine state, each
// export that this build has is called, then its bare sequence, and the two
// must return the same and report the same lines (same count, same digest
// of texts and tags). Then each side runs once more under a call record
// (its own import table patched): the two must make the same system calls,
// with the same arguments, in the same order, and send the same lines
// between them. Correctness only: nothing here is timed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BareInquiries.h"
#include "BareWebInquiry.h"
#include "CallRecord.h"
#include "CountingSink.h"
#include "rig/HttpServer.h"
#include "MachineDriverFiles.h"
#include "Measures.h"
#include "ModuleBinding.h"
#include "tessary.h"

namespace bench {
namespace {

struct Outcome {
    int result = 0;
    unsigned long lines = 0;
    unsigned long sections = 0;
    unsigned long digest = 0;
};

Outcome Run(const std::function<int()>& call) {
    CountingSink sink;
    Outcome outcome;
    outcome.result = call();
    outcome.lines = sink.counts().lines;
    outcome.sections = sink.counts().sections;
    outcome.digest = sink.counts().digest;
    return outcome;
}

std::vector<std::string> Record(HMODULE module, RecordScope scope, const std::function<int()>& call) {
    const CallRecord record(module, scope);
    call();
    return record.entries();
}

void PrintRecord(const char* side, const std::vector<std::string>& entries) {
    std::printf("      %s record, %zu entries:\n", side, entries.size());
    for (const std::string& entry : entries) std::printf("        %s\n", entry.c_str());
}

class Checks {
public:
    Checks(HMODULE module, HMODULE bench) : module_(module), bench_(bench) {}

    // The outcome first (which also takes both sides through their first
    // calls), then the call records.
    void compare(const std::string& name, const std::function<int()>& exported, const std::function<int()>& bare) {
        const Outcome m = Run(exported), b = Run(bare);
        const bool same =
            m.result == b.result && m.lines == b.lines && m.sections == b.sections && m.digest == b.digest;
        std::printf("%s %s: export %d (%lu lines, %lu sections, digest %08lx), bare %d (%lu, %lu, %08lx)\n",
                    same ? "ok  " : "FAIL", name.c_str(), m.result, m.lines, m.sections, m.digest, b.result, b.lines,
                    b.sections, b.digest);
        count(same);
        compareCalls(name, RecordScope::Inquiry, exported, bare);
    }

    // The calls alone: the export's readers and lines have no bare counterpart.
    void compareCalls(const std::string& name, RecordScope scope, const std::function<int()>& exported,
                      const std::function<int()>& bare) {
        const std::vector<std::string> m = Record(module_, scope, exported);
        const std::vector<std::string> b = Record(bench_, scope, bare);
        const std::string difference = FirstDifference(m, b);
        const bool same = difference.empty() && !m.empty();
        std::printf("%s %s, call by call: %zu calls%s%s\n", same ? "ok  " : "FAIL", name.c_str(), m.size(),
                    difference.empty() ? "" : ", parting at ", difference.c_str());
        if (!same) {
            PrintRecord("export", m);
            PrintRecord("bare", b);
        }
        count(same);
    }

    void fail(const std::string& what) {
        std::printf("FAIL %s\n", what.c_str());
        count(false);
    }
    void skip(const char* name) { std::printf("skip %s: not exported in this build\n", name); }
    int finish() const {
        std::printf("%d passed, %d failed\n", passed_, failed_);
        return failed_ == 0 ? 0 : 1;
    }

private:
    void count(bool same) { (same ? passed_ : failed_)++; }
    HMODULE module_;
    HMODULE bench_;
    int passed_ = 0, failed_ = 0;
};

// The machine states the driver and service inquiries are compared in; the
// last leaves the parallel driver's 64-bit file without its 32-bit one, so
// the absent line must carry the 32-bit file's own error.
struct MachineCase {
    const char* name;
    const char* state;
    const char* removedFile;  // taken away after the state is made
};

constexpr MachineCase kMachineCases[] = {
    {"absent", "absent", nullptr},
    {"installed", "installed", nullptr},
    {"installed, QUORVANE.SYS missing", "installed", "QUORVANE.SYS"},
};

void CheckMachineInquiries(const rig::ModuleBinding& module, Checks& checks) {
    const rig::ModuleExports& exports = module.exports();
    for (const MachineCase& c : kMachineCases) {
        if (PrepareMachine(c.state) != 0) {
            checks.fail(std::string("machine state ") + c.name + " could not be made");
            continue;
        }
        if (c.removedFile != nullptr) rig::RemoveDriverFile(rig::View::SixtyFourBit, c.removedFile);
        const std::string in = std::string(" (") + c.name + ")";
        if (auto f = exports.getDriverStatus)
            checks.compare("GetDriverStatus" + in, f, BareDriverInquiry);
        else
            checks.skip("GetDriverStatus");
        char kind[] = "SU";
        if (auto f = exports.getServiceStatus)
            checks.compare("GetServiceStatus(\"SU\")" + in, [&] { return f(kind); }, BareServiceInquiry);
        else
            checks.skip("GetServiceStatus");
    }
    PrepareMachine("absent");  // as the suites expect to find the prefix
}

void CheckEnvironment(const rig::ModuleBinding& module, Checks& checks) {
    auto f = module.exports().getEnvironmentVar;
    if (f == nullptr) return checks.skip("GetEnvironmentVar");
    // A usual value, and one longer than any line room: it is reported whole.
    const std::string values[] = {"127.0.9.1:6002", std::string(300, 'k') + ":6002"};
    for (const std::string& value : values) {
        _putenv_s("KHX_HOST", value.c_str());
        checks.compare("GetEnvironmentVar (" + std::to_string(value.size()) + " characters)",
                       [&] { return f(nullptr); }, BareEnvironmentReport);
    }
}

// The server inquiry against a loopback server of this check's own address;
// and against an address where nothing listens.
constexpr char kServerAddress[] = "127.0.13.1";
constexpr char kSilentAddress[] = "127.0.13.2";
constexpr char kDocument[] =
    "<?xml version=\"1.0\"?><keyinfo><serverversion>8.1</serverversion><key><type>VTX</type>"
    "<hardlimit>10</hardlimit><serial>1</serial></key></keyinfo>";

void CheckServerInquiry(const rig::ModuleBinding& module, Checks& checks) {
    auto f = module.exports().getNetworkServerDetails;
    if (f == nullptr) return checks.skip("GetNetworkServerDetails");
    const rig::LoopbackHttpServer server(kServerAddress, TESSARY_VANTORIX_PORT,
                                         [](const rig::HttpRequest&) { return rig::Answer(kDocument); });
    if (!server.listening()) return checks.fail("the loopback server: " + server.error());
    for (const char* host : {kServerAddress, kSilentAddress}) {
        const std::string address = host;
        auto exported = [&] {
            char keyType[] = TESSARY_VANTORIX_KEY_TYPE;
            int vtx = 0, zdl = 0, zqw = 0;
            return f(keyType, const_cast<char*>(address.c_str()), &vtx, &zdl, &zqw);
        };
        auto bare = [&] { return BareWebInquiry(address, L"" TESSARY_KEY_DOCUMENT).stored ? TESSARY_SERVER_OK : -1; };
        checks.compareCalls("GetNetworkServerDetails(" + address + ")", RecordScope::WebCalls, exported, bare);
    }
}

}  // namespace

int RunSelfCheck() {
    const rig::ModuleBinding module;
    if (!module.loaded()) {
        std::printf("FAIL %s\n0 passed, 1 failed\n", module.failureText().c_str());
        return 1;
    }
    Checks checks(module.handle(), ::GetModuleHandleA(nullptr));
    CheckEnvironment(module, checks);
    CheckMachineInquiries(module, checks);
    CheckServerInquiry(module, checks);
    return checks.finish();
}

}  // namespace bench
