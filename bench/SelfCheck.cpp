// tessary-bench check: that the bare WinINet sequence makes the server
// inquiry's calls, so that the ratios compare like with like. Each side runs
// once under a call record (its own import table hooked: the module's, then
// this program's); the two must make the same WinINet and document file
// calls, with the same arguments, in the same order. The readers and the
// lines have no bare counterpart. Correctness only: nothing here is timed.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BareWebInquiry.h"
#include "CallRecord.h"
#include "Measures.h"
#include "ModuleBinding.h"
#include "rig/HttpServer.h"
#include "tessary.h"

namespace bench {
namespace {

// A loopback server of this check's own address, and one where nothing listens.
constexpr char kServerAddress[] = "127.0.13.1";
constexpr char kSilentAddress[] = "127.0.13.2";
constexpr char kDocument[] =
    "<?xml version=\"1.0\"?><KeysInfo><ServerVersion>8.1</ServerVersion><KeyDetails><KeyType>0</KeyType>"
    "<SerialNumber>1</SerialNumber><HardLimit>10</HardLimit></KeyDetails></KeysInfo>";

struct Recorded {
    Recorded(HMODULE module, const std::function<void()>& call) {
        const CallRecord record(module);
        call();
        entries = record.entries();
        missing = record.missing();
    }
    std::vector<std::string> entries;
    std::string missing;
};

// True when both sides made the same calls.
bool Compare(const std::string& name, HMODULE module, const std::function<void()>& exported,
             const std::function<void()>& bare) {
    const Recorded m(module, exported), b(::GetModuleHandleA(nullptr), bare);
    const std::string difference = FirstDifference(m.entries, b.entries);
    const bool same = difference.empty() && !m.entries.empty() && m.missing.empty() && b.missing.empty();
    std::printf("%s %s, call by call: %zu calls%s%s%s%s\n", same ? "ok  " : "FAIL", name.c_str(), m.entries.size(),
                difference.empty() ? "" : ", parting at ", difference.c_str(),
                m.missing.empty() ? "" : "; not hooked in the module: ", m.missing.c_str());
    if (!b.missing.empty()) std::printf("      not hooked in the bench: %s\n", b.missing.c_str());
    for (const auto& [side, record] : {std::make_pair("export", &m), std::make_pair("bare", &b)}) {
        if (same) break;
        std::printf("      %s record, %zu entries:\n", side, record->entries.size());
        for (const std::string& entry : record->entries) std::printf("        %s\n", entry.c_str());
    }
    return same;
}

}  // namespace

int RunSelfCheck() {
    const rig::ModuleBinding module;
    auto inquiry = module.exports().getNetworkServerDetails;
    if (inquiry == nullptr) {
        std::printf("FAIL %s\n0 passed, 1 failed\n",
                    module.loaded() ? "GetNetworkServerDetails is not exported" : module.failureText().c_str());
        return 1;
    }
    const rig::LoopbackHttpServer server(kServerAddress, TESSARY_VANTORIX_PORT,
                                         [](const rig::HttpRequest&) { return rig::Answer(kDocument); });
    int passed = 0, failed = 0;
    if (!server.listening()) {
        std::printf("FAIL the loopback server: %s\n", server.error().c_str());
        ++failed;
    }
    for (const std::string address : {kServerAddress, kSilentAddress}) {
        auto exported = [&] {
            char keyType[] = TESSARY_VANTORIX_KEY_TYPE;
            int vtx = 0, zdl = 0, zqw = 0;
            inquiry(keyType, const_cast<char*>(address.c_str()), &vtx, &zdl, &zqw);
        };
        auto bare = [&] { BareWebInquiry(address, L"" TESSARY_KEY_DOCUMENT); };
        (Compare("GetNetworkServerDetails(" + address + ")", module.handle(), exported, bare) ? passed : failed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace bench
