// Work the host waits for only so long: it runs on a thread of its own, and
// what it returns lives in a block that thread and the waiter share, so work
// still running when the waiter gives up touches nothing of the waiter's.
// Such a thread is left to run; the process ends it when it ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace diag {

template <class T>
class Pending {
public:
    template <class Work>
    explicit Pending(Work work) : shared_(std::make_shared<Shared>()) {
        std::thread([shared = shared_, work = std::move(work)]() mutable {
            T value = work();
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->value = std::move(value);
            shared->ended.notify_all();
        }).detach();
    }

    // The work's value once it has ended, waiting at most `wait`; empty
    // while it still runs.
    std::optional<T> waitFor(std::chrono::milliseconds wait) const {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->ended.wait_for(lock, wait, [this] { return shared_->value.has_value(); });
        return shared_->value;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<T> value;
    };
    std::shared_ptr<Shared> shared_;
};

// Milliseconds since `since`.
inline long long MillisecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace diag
