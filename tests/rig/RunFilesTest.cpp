// The run's own temporary files: whose a name is, and which of them a later
// run removes (those whose maker has ended, or whose process id another
// process has taken since) and which it leaves (a live run's, other names).
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "Owners.h"
#include "RunFiles.h"
#include "ScopedTempDir.h"
#include "WideText.h"

namespace testing_support {
namespace {

unsigned long long CreationTime(HANDLE process) {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    EXPECT_TRUE(::GetProcessTimes(process, &created, &exited, &kernel, &user));
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Another process of this prefix, started suspended (alive until ended).
struct Child {
    rig::UniqueKernelHandle process;
    rig::UniqueKernelHandle thread;
    rig::RunMark mark;
};

Child StartChild() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    wchar_t command[] = L"cmd.exe /c exit 0";
    EXPECT_TRUE(::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &info));
    Child child{rig::UniqueKernelHandle(info.hProcess), rig::UniqueKernelHandle(info.hThread), {}};
    child.mark = {info.dwProcessId, CreationTime(info.hProcess)};
    return child;
}

void End(Child& child) {
    ::TerminateProcess(child.process.get(), 0);
    ::WaitForSingleObject(child.process.get(), INFINITE);
}

std::wstring NameOf(const rig::RunMark& mark, const wchar_t* kind = L"prom") {
    wchar_t name[128];
    std::swprintf(name, sizeof name / sizeof name[0], L"tessary-%ls-%lu-%016llX-0.tmp", kind, mark.processId,
                  mark.started);
    return name;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Make(const std::wstring& path) {
    const rig::UniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << "cannot make the fixture file, error " << ::GetLastError();
}

TEST(RunFiles, AMadeFileCarriesThisRunsMark) {
    const ScopedTempDir folder;
    std::wstring path;
    const rig::UniqueFileHandle file = rig::MakeRunFile(rig::WideFromUtf8(folder.path()), L"html", path);
    ASSERT_TRUE(file);
    const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
    const auto mark = rig::RunMarkOf(name);
    ASSERT_TRUE(mark.has_value()) << rig::Utf8FromWide(name);
    EXPECT_EQ(mark->processId, rig::ThisRun().processId);
    EXPECT_EQ(mark->started, rig::ThisRun().started);
    EXPECT_TRUE(rig::RunAlive(*mark));
    // Two files of one run and kind have names of their own.
    std::wstring second;
    const rig::UniqueFileHandle other = rig::MakeRunFile(rig::WideFromUtf8(folder.path()), L"html", second);
    ASSERT_TRUE(other);
    EXPECT_NE(second, path);
}

TEST(RunFiles, ALaterRunRemovesOnlyTheFilesOfRunsNoLongerAlive) {
    const ScopedTempDir folder;
    const std::wstring base = rig::WideFromUtf8(folder.path());
    Child alive = StartChild();
    Child ended = StartChild();
    End(ended);
    Child endedAndGone = StartChild();
    End(endedAndGone);
    const rig::RunMark gone = endedAndGone.mark;
    endedAndGone.process.reset();  // the system forgets the process
    endedAndGone.thread.reset();
    const rig::RunMark self = rig::ThisRun();
    const rig::RunMark reused = {self.processId, self.started + 1};  // this id, another process's start

    const struct {
        std::wstring name;
        bool removed;
    } cases[] = {
        {NameOf(self), false},
        {NameOf(alive.mark, L"console"), false},
        {NameOf(ended.mark), true},
        {NameOf(gone, L"html"), true},
        {NameOf(reused), true},
        // Names of another scheme are never the run's to remove.
        {L"tsp1A2B.tmp", false},
        {L"tessary-prom-12.tmp", false},
        {L"tessary-Prom-" + NameOf(gone).substr(13), false},
        {NameOf(gone) + L".prom", false},
    };
    for (const auto& c : cases) Make(base + c.name);
    // A dead run's folder goes with the files in it.
    const std::wstring keysFolder = base + NameOf(gone, L"keys");
    ASSERT_TRUE(::CreateDirectoryW(keysFolder.c_str(), nullptr));
    Make(keysFolder + L"\\keyinfo.xml");

    rig::RemoveDeadRunsFiles(base);

    for (const auto& c : cases) {
        EXPECT_EQ(Exists(base + c.name), !c.removed) << rig::Utf8FromWide(c.name);
    }
    EXPECT_FALSE(Exists(keysFolder));
    End(alive);
}

TEST(RunFiles, ARunEndingAtOnceRemovesItsOwnFilesEvenWhileItHoldsThem) {
    const ScopedTempDir folder;
    const std::wstring base = rig::WideFromUtf8(folder.path());
    std::wstring held;
    rig::UniqueFileHandle file = rig::MakeRunFile(base, L"prom", held);
    ASSERT_TRUE(file);
    Child other = StartChild();
    const std::wstring others = base + NameOf(other.mark);
    Make(others);

    rig::RemoveThisRunsFiles(base);
    file.reset();

    EXPECT_FALSE(Exists(held));
    EXPECT_TRUE(Exists(others));
    End(other);
}

}  // namespace
}  // namespace testing_support
