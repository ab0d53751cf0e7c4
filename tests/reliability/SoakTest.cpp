// The soak: every export called over and over in one process, across its
// success and failure paths, as a host that stays up for days would call it.
// Each world below sets up one machine state; each row calls one export in
// it. After every batch nothing the module took may still be held, nor
// anything the reporting library took to log its lines, and redirection
// must be back on; over the whole run the next handle value, the
// next runtime file number and the module's live heap must not grow, and
// the process's private bytes may grow no more than the bare WinINet
// sequence makes them grow for as many inquiries (the internet library's
// own growth under Wine, not the module's). Then a concurrent phase: in
// each world its rows on threads of their own, all at once, with the same
// results and the same checks. TESSARY_SOAK_ROUNDS sets the rounds
// (scripts/soak --long runs many more).
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BareWebInquiry.h"
#include "ExportCalls.h"
#include "ImportLedger.h"
#include "ImportPatch.h"
#include "KeyServers.h"
#include "MachineServices.h"
#include "ThreeKeyDocument.h"
#include "ProcessGauges.h"
#include "ScopedEnvironment.h"
#include "ScopedTempDir.h"
#include "TessaryModule.h"
#include "ThreadsTogether.h"
#include "vestrial.h"
#include "tessary.h"

using rig::ModuleExports;
using testing_support::ScopedEnvironment;

namespace {

// The soak's own addresses: one answering, one where nothing listens.
constexpr char kAnsweringServer[] = "127.0.8.10";
constexpr char kSilentServer[] = "127.0.8.11";
constexpr char kDocumentlessServer[] = "127.0.8.12";  // answers at its root only
constexpr char kAnsweringWorld[] = "server answering";

// What the machine says about its connection, as the module is told it.
bool connected = true;
BOOL WINAPI FakeConnectedState(LPDWORD kind, DWORD) {
    if (kind != nullptr) *kind = 0x01;  // INTERNET_CONNECTION_MODEM: whatever; the module does not read it
    return connected ? TRUE : FALSE;
}

HMODULE soakModule = nullptr;

using OpenUrlFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
OpenUrlFn openUrl = nullptr;
// Opens every address but the document's.
HINTERNET WINAPI NoDocumentOpenUrl(HINTERNET root, LPCSTR url, LPCSTR headers, DWORD length, DWORD flags,
                                   DWORD_PTR context) {
    const std::string address = url != nullptr ? url : "";
    if (address.size() >= 11 && address.compare(address.size() - 11, 11, "keyinfo.xml") == 0) {
        ::SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
        return nullptr;
    }
    return openUrl(root, url, headers, length, flags, context);
}

unsigned long linesReported = 0;
int __cdecl CountingSink(void*, const VestrialRecord*) {
    ++linesReported;
    return 0;
}

using Holder = std::shared_ptr<void>;
template <class T, class... A>
Holder Hold(A&&... args) {
    return std::make_shared<T>(std::forward<A>(args)...);
}

struct World {
    const char* name;
    std::function<std::vector<Holder>()> enter;
};

struct Row {
    const char* world;
    const char* name;
    std::function<std::string(const ModuleExports&)> call;
    std::string expected;
};

std::vector<Holder> DriverFiles(bool real64) {
    std::vector<Holder> files;
    for (auto& file : testing_support::MakeDriverFiles(real64)) files.push_back(std::move(file));
    return files;
}

Holder Identifier(const char* value) {
    return Hold<ScopedEnvironment>("PROCESSOR_IDENTIFIER", std::optional<std::string>(value));
}

Holder Document(const std::string& bytes) {
    testing_support::WriteFileBytes("keyinfo.xml", bytes);
    return nullptr;
}

constexpr char k32Bit[] = "x86 Family 6 Model 158 Stepping 10, GenuineIntel";
constexpr char k64Bit[] = "AMD64 Family 25 Model 33 Stepping 0, AuthenticAMD";

const std::vector<World>& Worlds() {
    static const std::vector<World> worlds = {
        {"KHX_HOST set", [] { return std::vector<Holder>{Hold<ScopedEnvironment>("KHX_HOST", std::string("keys.example:6002"))}; }},
        {"KHX_HOST long", [] { return std::vector<Holder>{Hold<ScopedEnvironment>("KHX_HOST", std::string(4096, 'k'))}; }},
        {"KHX_HOST unset", [] { return std::vector<Holder>{Hold<ScopedEnvironment>("KHX_HOST", std::nullopt)}; }},
        {"32-bit machine, no drivers", [] { return std::vector<Holder>{Identifier(k32Bit)}; }},
        {"32-bit machine, all drivers",
         [] {
             auto h = DriverFiles(false);
             h.push_back(Identifier(k32Bit));
             return h;
         }},
        {"64-bit machine, no drivers", [] { return std::vector<Holder>{Identifier(k64Bit)}; }},
        {"64-bit machine, all drivers",
         [] {
             auto h = DriverFiles(true);
             h.push_back(Identifier(k64Bit));
             return h;
         }},
        {"services installed",
         [] {
             return std::vector<Holder>{Hold<rig::ScopedService>(TESSARY_PROTECTION_SERVICE),
                                        Hold<rig::ScopedService>(TESSARY_KEYS_SERVICE)};
         }},
        {"services absent",
         [] {
             rig::RemoveService(TESSARY_PROTECTION_SERVICE);
             rig::RemoveService(TESSARY_KEYS_SERVICE);
             return std::vector<Holder>{};
         }},
        {kAnsweringWorld,
         [] {
             connected = true;
             return testing_support::KeyServers(kAnsweringServer, [](const rig::HttpRequest&) {
                 return rig::Answer(testing_support::kThreeKeyDocument);
             });
         }},
        {"server without the document",
         [] {
             connected = true;
             auto servers = testing_support::KeyServers(kDocumentlessServer, [](const rig::HttpRequest&) {
                 return rig::Answer("<html>key server</html>");
             });
             // A server that answers at its root but cannot be asked for the
             // document does not come about reliably on loopback.
             servers.push_back(Hold<rig::ImportPatch>(soakModule, "wininet.dll", "InternetOpenUrlA",
                                                                  reinterpret_cast<const void*>(&NoDocumentOpenUrl)));
             openUrl = static_cast<rig::ImportPatch*>(servers.back().get())->original<OpenUrlFn>();
             return servers;
         }},
        {"server silent", [] { connected = true; return std::vector<Holder>{}; }},
        {"no connection", [] { connected = false; return std::vector<Holder>{}; }},
        {"document stored", [] { return std::vector<Holder>{Document(testing_support::kThreeKeyDocument)}; }},
        {"document absent", [] { ::DeleteFileA("keyinfo.xml"); return std::vector<Holder>{}; }},
    };
    return worlds;
}

std::string Number(int n) { return std::to_string(n); }

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"KHX_HOST set", "GetEnvironmentVar(null)",
         [](const ModuleExports& e) { return Number(e.getEnvironmentVar(nullptr)); }, "0"},
        {"KHX_HOST set", "GetEnvironmentVar(text)",
         [](const ModuleExports& e) { char t[] = "x"; return Number(e.getEnvironmentVar(t)); }, "0"},
        {"KHX_HOST long", "GetEnvironmentVar",
         [](const ModuleExports& e) { return Number(e.getEnvironmentVar(nullptr)); }, "0"},
        {"KHX_HOST unset", "GetEnvironmentVar",
         [](const ModuleExports& e) { return Number(e.getEnvironmentVar(nullptr)); }, "-1"},

        {"32-bit machine, no drivers", "GetDriverStatus",
         [](const ModuleExports& e) { return Number(e.getDriverStatus()); }, "32"},
        {"32-bit machine, no drivers", "GetParallelDriverStatus",
         [](const ModuleExports& e) { return Number(e.getParallelDriverStatus()); }, "32"},
        {"32-bit machine, no drivers", "GetUSBDriverStatus",
         [](const ModuleExports& e) { return Number(e.getUSBDriverStatus()); }, "32"},
        {"32-bit machine, all drivers", "GetDriverStatus",
         [](const ModuleExports& e) { return Number(e.getDriverStatus()); }, "35"},
        {"32-bit machine, all drivers", "GetParallelDriverStatus",
         [](const ModuleExports& e) { return Number(e.getParallelDriverStatus()); }, "33"},
        {"32-bit machine, all drivers", "GetUSBDriverStatus",
         [](const ModuleExports& e) { return Number(e.getUSBDriverStatus()); }, "33"},
        {"64-bit machine, no drivers", "GetDriverStatus",
         [](const ModuleExports& e) { return Number(e.getDriverStatus()); }, "32"},
        {"64-bit machine, no drivers", "GetParallelDriverStatus",
         [](const ModuleExports& e) { return Number(e.getParallelDriverStatus()); }, "32"},
        {"64-bit machine, no drivers", "GetUSBDriverStatus",
         [](const ModuleExports& e) { return Number(e.getUSBDriverStatus()); }, "32"},
        {"64-bit machine, all drivers", "GetDriverStatus",
         [](const ModuleExports& e) { return Number(e.getDriverStatus()); }, "35"},
        {"64-bit machine, all drivers", "GetParallelDriverStatus",
         [](const ModuleExports& e) { return Number(e.getParallelDriverStatus()); }, "33"},
        {"64-bit machine, all drivers", "GetUSBDriverStatus",
         [](const ModuleExports& e) { return Number(e.getUSBDriverStatus()); }, "33"},

        {"services installed", "GetServiceStatus(S)",
         [](const ModuleExports& e) { return testing_support::CallServiceStatus(e, "S"); }, "1"},
        {"services installed", "GetServiceStatus(h)",
         [](const ModuleExports& e) { return testing_support::CallServiceStatus(e, "h"); }, "1"},
        {"services installed", "GetServiceStatus(xx)",
         [](const ModuleExports& e) { return testing_support::CallServiceStatus(e, "xx"); }, "0"},
        {"services absent", "GetServiceStatus(u)",
         [](const ModuleExports& e) { return testing_support::CallServiceStatus(e, "u"); }, "-1"},
        {"services absent", "GetServiceStatus(H)",
         [](const ModuleExports& e) { return testing_support::CallServiceStatus(e, "H"); }, "-1"},

        {"server answering", "GetNetworkServerDetails(Vantorix)",
         [](const ModuleExports& e) { return testing_support::CallServerDetails(e, "Vantorix", kAnsweringServer); }, "0 1/1/1"},
        {"server answering", "GetNetworkServerDetails(Quorvane)",
         [](const ModuleExports& e) { return testing_support::CallServerDetails(e, "Quorvane", kAnsweringServer); }, "0 1/1/1"},
        {"server without the document", "GetNetworkServerDetails(Vantorix)",
         [](const ModuleExports& e) { return testing_support::CallServerDetails(e, "Vantorix", kDocumentlessServer); }, "9 0/0/0"},
        {"server without the document", "GetNetworkServerDetails(Quorvane)",
         [](const ModuleExports& e) { return testing_support::CallServerDetails(e, "Quorvane", kDocumentlessServer); }, "9 0/0/0"},
        {"server silent", "GetNetworkServerDetails",
         [](const ModuleExports& e) { return testing_support::CallServerDetails(e, "Vantorix", kSilentServer); }, "8 0/0/0"},
        {"no connection", "GetNetworkServerDetails",
         [](const ModuleExports& e) { return testing_support::CallServerDetails(e, "Vantorix", kAnsweringServer); }, "1 -7/-7/-7"},

        {"document stored", "ProdSrvVer", [](const ModuleExports& e) { return testing_support::CallProdSrvVer(e); },
         "0 '7.1.0'"},
        {"document stored", "ParseFile(Vantorix)",
         [](const ModuleExports& e) { return testing_support::CallParseFile(e, "Vantorix"); }, "0 3 VTX ZDL ZQW"},
        {"document stored", "ParseFile(other)",
         [](const ModuleExports& e) { return testing_support::CallParseFile(e, "Quorvane"); }, "0 3 VTX ZDL ZQW"},
        {"document absent", "ProdSrvVer", [](const ModuleExports& e) { return testing_support::CallProdSrvVer(e); },
         "0 ''"},
        {"document absent", "ParseFile", [](const ModuleExports& e) { return testing_support::CallParseFile(e, "Vantorix"); },
         "0 0"},
    };
    return rows;
}

int Rounds() {
    const char* text = std::getenv("TESSARY_SOAK_ROUNDS");
    const int rounds = text != nullptr ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 8;
}

constexpr int kBatch = 25;  // calls of one row in a row
constexpr DWORD kHandleSlack = 8;
// Private bytes wander by some hundreds of KiB (the heaps, the internet
// library's caches). The module's own heap blocks are counted exactly by
// the ledger; this is the backstop for what it cannot see.
constexpr std::size_t kPrivateBytesSlack = 4 * 1024 * 1024;
constexpr int kThreadsPerRow = 2;           // in the concurrent phase
constexpr DWORD kConcurrentLimitMs = 300000;  // for one world's threads

// The soak program's own view of the connection, for the bare sequence it
// runs (it asks the system itself, not through the module).
BOOL WINAPI BareConnectedState(LPDWORD kind, DWORD) {
    if (kind != nullptr) *kind = 0;
    return TRUE;
}

// How much the private bytes grow over `inquiries` of the bare WinINet
// sequence against the answering server, in this process.
std::size_t BareSequenceGrowth(unsigned long inquiries) {
    rig::ImportPatch connection(::GetModuleHandleA(nullptr), "wininet.dll", "InternetGetConnectedState",
                                reinterpret_cast<const void*>(&BareConnectedState));
    const auto servers = testing_support::KeyServers(kAnsweringServer, [](const rig::HttpRequest&) {
        return rig::Answer(testing_support::kThreeKeyDocument);
    });
    const testing_support::Gauges before = testing_support::ReadGauges();
    unsigned long stored = 0;
    for (unsigned long i = 0; i < inquiries; ++i) stored += bench::BareWebInquiry(kAnsweringServer, L"keyinfo.xml").stored ? 1 : 0;
    const testing_support::Gauges after = testing_support::ReadGauges();
    EXPECT_EQ(stored, inquiries) << "the bare sequence did not store every document";
    return after.privateBytes > before.privateBytes ? after.privateBytes - before.privateBytes : 0;
}

}  // namespace

TEST(Soak, EveryExportOverAndOverInOneProcess) {
    testing_support::TessaryModule module;
    ASSERT_NE(module.handle(), nullptr);
    const ModuleExports exports(module.handle());
    soakModule = module.handle();
    testing_support::ScopedTempDir folder;  // keyinfo.xml lands here
    testing_support::RedirectionProbe probe;
    ASSERT_TRUE(probe.usable()) << "the redirection probe file cannot be made";
    rig::ImportPatch connection(module.handle(), "wininet.dll", "InternetGetConnectedState",
                                            reinterpret_cast<const void*>(&FakeConnectedState));
    ASSERT_TRUE(connection.applied());
    // Every line is also appended to a log, as a host that keeps one has
    // it: the reporting library opens the log for each record, and what it
    // takes is in the ledger beside the module's.
    const ScopedEnvironment log("VESTRIAL_LOG", folder.path() + "soak.log");
    VestrialSetSink(&CountingSink, nullptr, VESTRIAL_SINK_AND_LOG);
    rig::ImportLedger ledger(module.handle());
    ledger.alsoOf(::GetModuleHandleA("vestrial.dll"), {rig::Resource::FileHandle, rig::Resource::HeapBlock});
    ASSERT_TRUE(ledger.applied()) << "the ledger holds none of the module's or the reporting library's opens";

    ASSERT_TRUE(exports.complete()) << "an export is missing from the module";

    unsigned long calls = 0;
    unsigned long answeredInquiries = 0;  // calls in the answering world, for the bare sequence
    // TESSARY_SOAK_ONLY=text keeps the worlds whose names hold the text, to
    // find which one a growth comes from.
    // (Copied: the worlds change the environment, which may move its texts.)
    const char* onlyText = std::getenv("TESSARY_SOAK_ONLY");
    const std::string only = onlyText != nullptr ? onlyText : "";
    std::string worldNames;
    bool someWorldKept = false;
    for (const World& world : Worlds()) {
        worldNames += std::string(worldNames.empty() ? "" : ", ") + world.name;
        someWorldKept = someWorldKept || std::string(world.name).find(only) != std::string::npos;
    }
    // A text that keeps no world would soak nothing and pass.
    ASSERT_TRUE(someWorldKept) << "TESSARY_SOAK_ONLY=" << only << " names no world; the worlds: " << worldNames;
    auto rowsOf = [](const World& world) {
        std::vector<const Row*> rows;
        for (const Row& row : Rows())
            if (std::string(row.world) == world.name) rows.push_back(&row);
        return rows;
    };
    auto heldNothing = [&](const World& world, const char* after) {
        const std::string left = ledger.leftOpen();
        if (left.empty() && ledger.redirectionOffCalls() == ledger.redirectionRevertCalls() && probe.redirected())
            return true;
        ADD_FAILURE() << world.name << ": " << after << " left " << (left.empty() ? "nothing" : left)
                      << ", redirection off " << ledger.redirectionOffCalls() << " times, back "
                      << ledger.redirectionRevertCalls() << " times, on now: " << probe.redirected();
        return false;
    };
    auto runRound = [&](int batch) {
        for (const World& world : Worlds()) {
            if (std::string(world.name).find(only) == std::string::npos) continue;
            const std::vector<Holder> state = world.enter();
            for (const Row* row : rowsOf(world)) {
                for (int i = 0; i < batch; ++i) {
                    const std::string got = row->call(exports);
                    ++calls;
                    if (std::string(world.name) == kAnsweringWorld) ++answeredInquiries;
                    if (got != row->expected) {
                        ADD_FAILURE() << world.name << ": " << row->name << " gave '" << got << "', not '"
                                      << row->expected << "'";
                        return false;
                    }
                }
                if (!heldNothing(world, row->name)) return false;
            }
        }
        return true;
    };
    // Each world's rows at once, kThreadsPerRow threads a row.
    auto runTogether = [&](int batch) {
        const testing_support::ServiceManagerHeld manager;  // for Wine: see ExportCalls.h
        if (!manager.held()) {
            ADD_FAILURE() << "no handle of the service manager to hold";
            return false;
        }
        for (const World& world : Worlds()) {
            if (std::string(world.name).find(only) == std::string::npos) continue;
            const std::vector<Holder> state = world.enter();
            const std::vector<const Row*> rows = rowsOf(world);
            const int threads = static_cast<int>(rows.size()) * kThreadsPerRow;
            std::vector<std::string> wrong(threads);
            std::vector<bool> redirected(threads);
            testing_support::RunTogether(
                threads,
                [&](int t) {
                    const Row& row = *rows[t / kThreadsPerRow];
                    for (int i = 0; i < batch && wrong[t].empty(); ++i) {
                        const std::string got = row.call(exports);
                        if (got != row.expected) wrong[t] = row.name + std::string(" gave '") + got + "', not '" + row.expected + "'";
                    }
                    redirected[t] = probe.redirected();
                },
                kConcurrentLimitMs, world.name);
            calls += static_cast<unsigned long>(threads * batch);
            for (int t = 0; t < threads; ++t) {
                if (!wrong[t].empty()) ADD_FAILURE() << world.name << ", thread " << t << ": " << wrong[t];
                if (!redirected[t]) ADD_FAILURE() << world.name << ", thread " << t << " left redirection off";
            }
            if (!heldNothing(world, "the threads")) return false;
        }
        return true;
    };

    // The first round warms up what a process sets up once (the runtime's
    // buffers, the internet library, the service manager's connection).
    ASSERT_TRUE(runRound(2));
    const testing_support::Gauges before = testing_support::ReadGauges();
    const std::size_t heapBefore = ledger.live(rig::Resource::HeapBlock);
    answeredInquiries = 0;
    const int rounds = Rounds();
    for (int round = 0; round < rounds; ++round) ASSERT_TRUE(runRound(kBatch)) << "round " << round;
    const testing_support::Gauges after = testing_support::ReadGauges();
    const std::size_t bareGrowth = BareSequenceGrowth(answeredInquiries);

    // The system and its libraries make a few objects of their own on first
    // need (the internet library's worker state, a socket event); a leak of
    // the module's grows with the thousands of calls instead.
    EXPECT_LE(after.handles, before.handles + kHandleSlack) << "handles left open";
    EXPECT_LE(after.nextHandle, before.nextHandle + kHandleSlack * 4) << "handles left open (by value)";
    EXPECT_LE(after.nextFileNumber, before.nextFileNumber) << "a runtime stream was left open";
    EXPECT_LE(ledger.live(rig::Resource::HeapBlock), heapBefore)
        << ledger.liveHeapBytes() << " bytes of the module's heap blocks are still live";
    // Wine's WinINet grows by some hundred bytes an inquiry, module or bare
    // alike: what the module's rounds may add is that, and the slack.
    EXPECT_LE(after.privateBytes, before.privateBytes + bareGrowth + kPrivateBytesSlack)
        << "private bytes grew from " << before.privateBytes << " to " << after.privateBytes
        << "; the bare sequence grew them by " << bareGrowth << " over " << answeredInquiries << " inquiries";

    ASSERT_TRUE(runTogether(kBatch)) << "the concurrent phase";
    VestrialSetSink(nullptr, nullptr, 0);
    EXPECT_GT(calls, 0ul) << "the soak made no call";

    std::printf("soak: %lu calls in %d rounds and a concurrent phase, %lu lines reported; handles %lu -> %lu; "
                "private bytes %zu -> %zu (the bare sequence: +%zu over %lu inquiries)\n",
                calls, rounds, linesReported, before.handles, after.handles, before.privateBytes, after.privateBytes,
                bareGrowth, answeredInquiries);
}
