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
    // `work` is a named function object, not a lambda: a lambda's type name
    // in the debug information holds the checkout's path, and a release is
    // the same from any checkout.
    template <class Work>
    explicit Pending(Work work) : shared_(std::make_shared<Shared>()) {
        std::thread(Run<Work>{shared_, std::move(work)}).detach();
    }

    // The work's value once it has ended, waiting at most `wait`; empty
    // while it still runs.
    std::optional<T> waitFor(std::chrono::milliseconds wait) const {
        const auto end = std::chrono::steady_clock::now() + wait;
        std::unique_lock<std::mutex> lock(shared_->mutex);
        while (!shared_->value && shared_->ended.wait_until(lock, end) == std::cv_status::no_timeout) {
        }
        return shared_->value;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<T> value;
    };
    template <class Work>
    struct Run {
        std::shared_ptr<Shared> shared;
        Work work;
        void operator()() {
            T value = work();
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->value = std::move(value);
            shared->ended.notify_all();
        }
    };
    std::shared_ptr<Shared> shared_;
};

// Milliseconds since `since`.
inline long long MillisecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace diag
