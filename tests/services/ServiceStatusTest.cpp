// GetServiceStatus through the export, against the real service control
// manager: the selection of a service by the text's first two characters,
// the lines and results of every path, and the manager's and service's
// handles closed on each. Failures the manager cannot be made to give are
// reached by patching the module's imports.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ImportLedger.h"
#include "HookTable.h"
#include "ReportCapture.h"
#include "StandInService.h"
#include "SystemText.h"
#include "TessaryModule.h"
#include "WineExpectations.h"
#include "tessary.h"

using rig::SystemText;
using testing_support::RemoveService;
using testing_support::StandInService;
using testing_support::OnWine;
using testing_support::ReportCapture;

namespace {

constexpr char kProtectionService[] = TESSARY_PROTECTION_SERVICE;
constexpr char kKeysService[] = TESSARY_KEYS_SERVICE;

constexpr char kProtectionPresent[] = "SERVICE PRESENT : Quorvane Protection Server";
constexpr char kKeysPresent[] = "SERVICE PRESENT  : Quorvane Keys Server";
constexpr char kProtectionNotOpened[] = TESSARY_PROTECTION_SERVICE_LABEL;
constexpr char kKeysNotOpened[] = TESSARY_KEYS_SERVICE_LABEL;
constexpr char kProtectionUnread[] = "SERVICE PRESENT : Quorvane Protection Installer :";

constexpr char kUnknownState[] = TESSARY_LINE_SERVICE_STATE_UNKNOWN;

// What the module asks of the manager, seen through its import table, and
// the failures a test asks for. The handles it holds are the ledger's.
struct ManagerLog {
    int serviceOpens = 0;
    // What the module asked for, last time.
    std::optional<std::string> machine, database;
    DWORD managerAccess = 0;
    std::string serviceName;
    DWORD serviceAccess = 0;
    DWORD managerError = ERROR_SUCCESS;  // else OpenSCManagerA fails with it
    DWORD statusError = ERROR_SUCCESS;   // else QueryServiceStatus fails with it
};
ManagerLog managerLog;

decltype(&::OpenSCManagerA) realOpenManager = nullptr;
decltype(&::OpenServiceA) realOpenService = nullptr;
decltype(&::QueryServiceStatus) realQueryStatus = nullptr;
decltype(&std::fflush) realFlush = nullptr;

std::optional<std::string> Text(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

SC_HANDLE WINAPI LoggedOpenManager(LPCSTR machine, LPCSTR database, DWORD access) {
    managerLog.machine = Text(machine);
    managerLog.database = Text(database);
    managerLog.managerAccess = access;
    if (managerLog.managerError != ERROR_SUCCESS) {
        ::SetLastError(managerLog.managerError);
        return nullptr;
    }
    return realOpenManager(machine, database, access);
}

SC_HANDLE WINAPI LoggedOpenService(SC_HANDLE manager, LPCSTR name, DWORD access) {
    ++managerLog.serviceOpens;
    managerLog.serviceName = name;
    managerLog.serviceAccess = access;
    return realOpenService(manager, name, access);
}

BOOL WINAPI LoggedQueryStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    if (managerLog.statusError != ERROR_SUCCESS) {
        ::SetLastError(managerLog.statusError);
        return FALSE;
    }
    return realQueryStatus(service, status);
}

// Every line the module sends is flushed: clearing the last error there
// shows a code read after a line instead of right after the failing call.
int __cdecl FlushAndClearLastError(FILE* stream) {
    const int result = realFlush(stream);
    ::SetLastError(ERROR_SUCCESS);
    return result;
}

struct CallOutcome {
    int result = 0;
    std::vector<std::string> lines;
};

// The export loaded as a host loads it, its manager calls logged.
class ServiceStatusExport : public testing::Test {
protected:
    ServiceStatusExport() { managerLog = ManagerLog(); }

    void SetUp() override {
        ASSERT_TRUE(ledger_.applied());
        ASSERT_TRUE(hooks_.applied()) << "not patched: " << hooks_.missing();
        ASSERT_NE(getServiceStatus_, nullptr);
    }

    // Calls the export with `text` (its bytes, then a NUL; nullopt: a null
    // pointer) and checks that it left no handle open.
    CallOutcome Call(const std::optional<std::string>& text) {
        std::vector<char> argument;
        if (text) {
            argument.assign(text->begin(), text->end());
            argument.push_back('\0');
        }
        ReportCapture capture;
        CallOutcome outcome;
        outcome.result = getServiceStatus_(text ? argument.data() : nullptr);
        outcome.lines = capture.lines();
        EXPECT_EQ(ledger_.live(rig::Resource::ServiceHandle), 0u) << "handles left open";
        EXPECT_LE(ledger_.mostLive(rig::Resource::ServiceHandle), 2u);
        return outcome;
    }

    testing_support::TessaryModule module_;
    TessaryGetServiceStatusFn getServiceStatus_ =
        module_.require<TessaryGetServiceStatusFn>("GetServiceStatus");
    // Beneath the logged calls, which call through to it.
    rig::ImportLedger ledger_{module_.handle(), {rig::Resource::ServiceHandle}};
    rig::HookTable hooks_{module_.handle(),
                          {{"advapi32.dll", "OpenSCManagerA", &LoggedOpenManager, &realOpenManager},
                           {"advapi32.dll", "OpenServiceA", &LoggedOpenService, &realOpenService},
                           {"advapi32.dll", "QueryServiceStatus", &LoggedQueryStatus, &realQueryStatus},
                           {"msvcrt.dll", "fflush", &FlushAndClearLastError, &realFlush}}};
};

// Neither key server installed.
class WithoutKeyServers : public ServiceStatusExport {
protected:
    void SetUp() override {
        ServiceStatusExport::SetUp();
        ASSERT_TRUE(RemoveService(kProtectionService));
        ASSERT_TRUE(RemoveService(kKeysService));
    }
};

enum class Selected { None, Protection, Keys };

struct SelectionCase {
    const char* name;
    std::optional<std::string> text;
    Selected selected;
};

void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

const SelectionCase kSelectionCases[] = {
    {"S", std::string("S"), Selected::Protection},
    {"LowerU", std::string("u..."), Selected::Protection},
    {"SecondS", std::string("xS"), Selected::Protection},
    {"LowerHThenU", std::string("hU"), Selected::Protection},
    {"HThenLowerS", std::string("Hs"), Selected::Protection},
    {"H", std::string("H"), Selected::Keys},
    {"LowerH", std::string("h"), Selected::Keys},
    {"SecondLowerH", std::string("xh"), Selected::Keys},
    {"TwoOtherLetters", std::string("ab"), Selected::None},
    {"ThirdCharacterIgnored", std::string("abS"), Selected::None},
    {"OneOtherLetter", std::string("a"), Selected::None},
    {"Empty", std::string(), Selected::None},
    {"NothingReadPastTheEnd", std::string("\0S", 2), Selected::None},
    {"Null", std::nullopt, Selected::None},
};

class Selection : public WithoutKeyServers, public testing::WithParamInterface<SelectionCase> {};

// With no service installed, the cannot-be-opened line names the selection.
TEST_P(Selection, FirstTwoCharactersChooseTheService) {
    const SelectionCase& c = GetParam();
    const CallOutcome outcome = Call(c.text);
    const std::string absent = SystemText(ERROR_SERVICE_DOES_NOT_EXIST);
    switch (c.selected) {
        case Selected::None:
            EXPECT_EQ(outcome.result, 0);
            EXPECT_TRUE(outcome.lines.empty());
            EXPECT_EQ(managerLog.serviceOpens, 0);
            break;
        case Selected::Protection:
            EXPECT_EQ(outcome.result, -1);
            EXPECT_EQ(outcome.lines, (std::vector<std::string>{kProtectionNotOpened, absent}));
            break;
        case Selected::Keys:
            EXPECT_EQ(outcome.result, -1);
            EXPECT_EQ(outcome.lines, (std::vector<std::string>{kKeysNotOpened, absent}));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Selection, testing::ValuesIn(kSelectionCases),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

// The manager comes first, whatever the text.
class ManagerUnavailable : public ServiceStatusExport, public testing::WithParamInterface<SelectionCase> {};

TEST_P(ManagerUnavailable, OnlyTheSystemLineAndResultOne) {
    managerLog.managerError = ERROR_ACCESS_DENIED;
    const CallOutcome outcome = Call(GetParam().text);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.lines, std::vector<std::string>{SystemText(ERROR_ACCESS_DENIED)});
    EXPECT_EQ(managerLog.serviceOpens, 0);
}

const SelectionCase kManagerCases[] = {
    {"Protection", std::string("S"), Selected::Protection},
    {"Keys", std::string("H"), Selected::Keys},
    {"NoSelection", std::string("ab"), Selected::None},
    {"Empty", std::string(), Selected::None},
    {"Null", std::nullopt, Selected::None},
};

INSTANTIATE_TEST_SUITE_P(Texts, ManagerUnavailable, testing::ValuesIn(kManagerCases),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

struct KeyServer {
    const char* name;
    const char* service;
    const char* text;
    const char* presentLine;
    std::vector<std::string> ownUnreadLines;  // before the system line
};

void PrintTo(const KeyServer& s, std::ostream* out) { *out << s.name; }

const KeyServer kProtection = {"Protection", kProtectionService, "S", kProtectionPresent, {kProtectionUnread}};
const KeyServer kKeys = {"Keys", kKeysService, "H", kKeysPresent, {}};

// One key server installed (stopped) under its own name.
class InstalledKeyServer : public ServiceStatusExport, public testing::WithParamInterface<KeyServer> {
protected:
    void SetUp() override {
        ServiceStatusExport::SetUp();
        ASSERT_TRUE(service_.registered());
    }
    StandInService service_{GetParam().service};
};

TEST_P(InstalledKeyServer, UnreadableStatusGivesTheServersLinesAndMinusOne) {
    managerLog.statusError = ERROR_INVALID_HANDLE;
    const CallOutcome outcome = Call(std::string(GetParam().text));
    std::vector<std::string> expected = {GetParam().presentLine};
    expected.insert(expected.end(), GetParam().ownUnreadLines.begin(), GetParam().ownUnreadLines.end());
    expected.push_back(SystemText(ERROR_INVALID_HANDLE));
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.lines, expected);
}

// No more access than the inquiry needs, so that it works for any user.
TEST_P(InstalledKeyServer, AsksTheLocalManagerForStatusOnly) {
    Call(std::string(GetParam().text));
    EXPECT_EQ(managerLog.machine, std::nullopt);
    EXPECT_EQ(managerLog.database, std::optional<std::string>("ServicesActive"));
    EXPECT_EQ(managerLog.managerAccess, static_cast<DWORD>(SC_MANAGER_ENUMERATE_SERVICE));
    EXPECT_EQ(managerLog.serviceName, GetParam().service);
    EXPECT_EQ(managerLog.serviceAccess, static_cast<DWORD>(SERVICE_QUERY_STATUS));
}

INSTANTIATE_TEST_SUITE_P(Servers, InstalledKeyServer, testing::Values(kProtection, kKeys),
                         [](const testing::TestParamInfo<KeyServer>& info) { return info.param.name; });

struct StateCase {
    const char* name;
    KeyServer server;
    DWORD state;
    const char* line;
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

// Every state the stand-in can show, on both servers, and numbers Windows
// does not define: Wine's manager passes them on, Windows' SetServiceStatus
// refuses them, so that there the stand-in cannot show them at all.
const StateCase kStateCases[] = {
    {"ProtectionStopped", kProtection, SERVICE_STOPPED, TESSARY_LINE_SERVICE_STATE_PREFIX "The service is not running.\n"},
    {"KeysStopped", kKeys, SERVICE_STOPPED, TESSARY_LINE_SERVICE_STATE_PREFIX "The service is not running.\n"},
    {"StartPending", kProtection, SERVICE_START_PENDING, TESSARY_LINE_SERVICE_STATE_PREFIX "The service is starting.\n"},
    {"StopPending", kKeys, SERVICE_STOP_PENDING, TESSARY_LINE_SERVICE_STATE_PREFIX "The service is stopping..\n"},
    {"ProtectionRunning", kProtection, SERVICE_RUNNING, TESSARY_LINE_SERVICE_STATE_PREFIX "The service is running.\n"},
    {"KeysRunning", kKeys, SERVICE_RUNNING, TESSARY_LINE_SERVICE_STATE_PREFIX "The service is running.\n"},
    {"ContinuePending", kProtection, SERVICE_CONTINUE_PENDING,
     TESSARY_LINE_SERVICE_STATE_PREFIX "The service continue is pending.\n"},
    {"PausePending", kKeys, SERVICE_PAUSE_PENDING, TESSARY_LINE_SERVICE_STATE_PREFIX "The service pause is pending.\n"},
    {"Paused", kProtection, SERVICE_PAUSED, TESSARY_LINE_SERVICE_STATE_PREFIX "The service is paused.\n"},
    {"Zero", kKeys, 0, kUnknownState},
    {"Eight", kProtection, 8, kUnknownState},
    {"Thousand", kKeys, 1000, kUnknownState},
};

class ServiceState : public ServiceStatusExport, public testing::WithParamInterface<StateCase> {
protected:
    void SetUp() override {
        ServiceStatusExport::SetUp();
        ASSERT_TRUE(service_.registered());
        const DWORD state = GetParam().state;
        if (state == SERVICE_STOPPED) return;
        const testing::AssertionResult shown = service_.start(state);
        ASSERT_EQ(static_cast<bool>(shown), OnWine(true, state >= SERVICE_STOPPED && state <= SERVICE_PAUSED))
            << shown.message();
        if (!shown) GTEST_SKIP() << "no service can show state " << state << " here";
    }
    StandInService service_{GetParam().server.service};
};

TEST_P(ServiceState, PresentLineThenStateLineAndTheStateAsResult) {
    const StateCase& c = GetParam();
    const CallOutcome outcome = Call(std::string(c.server.text));
    EXPECT_EQ(outcome.result, static_cast<int>(c.state));
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{c.server.presentLine, c.line}));
}

INSTANTIATE_TEST_SUITE_P(States, ServiceState, testing::ValuesIn(kStateCases),
                         [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

}  // namespace
