// The run's hold on the stored document: one run at a time holds a path,
// whatever the case it spells it in; another path is held at once beside it.
// Two threads, each holding as a run does, and the second seen to wait
// until the first lets go.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <utility>

#include "DocumentHold.h"
#include "Owners.h"

namespace {

constexpr DWORD kLimitMs = 10000;
// Long enough for a hold that is free to be taken many times over.
constexpr DWORD kWaitedMs = 300;

// A thread that holds `path` until told to let go.
class Holder {
public:
    explicit Holder(std::string path)
        : path_(std::move(path)),
          held_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          release_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          thread_(::CreateThread(nullptr, 0, &Holder::Hold, this, 0, nullptr)) {}
    ~Holder() {
        (void)::SetEvent(release_.get());
        if (thread_) (void)::WaitForSingleObject(thread_.get(), kLimitMs);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool heldWithin(DWORD ms) const { return ::WaitForSingleObject(held_.get(), ms) == WAIT_OBJECT_0; }
    void letGo() const { (void)::SetEvent(release_.get()); }
    bool started() const { return held_ && release_ && thread_; }

private:
    static DWORD WINAPI Hold(void* self) {
        const auto* holder = static_cast<const Holder*>(self);
        const diag::DocumentHold hold(holder->path_);  // ended on the thread that made it
        (void)::SetEvent(holder->held_.get());
        (void)::WaitForSingleObject(holder->release_.get(), kLimitMs);
        return 0;
    }

    const std::string path_;
    const rig::UniqueKernelHandle held_;
    const rig::UniqueKernelHandle release_;
    const rig::UniqueKernelHandle thread_;
};

struct HoldCase {
    const char* name;
    const char* first;
    const char* second;
    bool oneHold;  // the second waits for the first
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class DocumentHolds : public testing::TestWithParam<HoldCase> {};

TEST_P(DocumentHolds, OneRunAtATimeHoldsAPath) {
    const HoldCase& c = GetParam();
    const Holder first(c.first);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.heldWithin(kLimitMs));
    const Holder second(c.second);
    ASSERT_TRUE(second.started());
    if (c.oneHold) {
        EXPECT_FALSE(second.heldWithin(kWaitedMs)) << "held by two at once";
        first.letGo();
        EXPECT_TRUE(second.heldWithin(kLimitMs)) << "not handed on when the first let go";
    } else {
        EXPECT_TRUE(second.heldWithin(kLimitMs)) << "kept waiting for another path's hold";
    }
}

const HoldCase kHoldCases[] = {
    {"SamePath", "C:\\runs\\Work\\keyinfo.xml", "C:\\runs\\Work\\keyinfo.xml", true},
    {"SamePathInAnotherCase", "C:\\runs\\Work\\keyinfo.xml", "c:\\RUNS\\WORK\\KEYINFO.XML", true},
    {"AnotherFolder", "C:\\runs\\Work\\keyinfo.xml", "C:\\runs\\Other\\keyinfo.xml", false},
};

INSTANTIATE_TEST_SUITE_P(Paths, DocumentHolds, testing::ValuesIn(kHoldCases),
                         [](const testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

}  // namespace
