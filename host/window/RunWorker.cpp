#include "RunWorker.h"

#include <utility>

namespace diag {

RunWorker::~RunWorker() {
    if (!thread_.joinable()) return;
    if (running_) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void RunWorker::start(const Options& options) {
    if (thread_.joinable()) thread_.join();
    cancelled_ = false;
    running_ = true;
    thread_ = std::thread(&RunWorker::work, this, options);
}

DoctorRun RunWorker::take() {
    if (thread_.joinable()) thread_.join();
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::move(done_);
}

void RunWorker::Steps::step(std::size_t index, std::size_t count) {
    ::PostMessageW(worker_.window_, kRunStep, index, static_cast<LPARAM>(count));
}

void RunWorker::work(const Options& options) {
    Steps steps(*this);
    DoctorRun done = RunDoctor(library_, options, steps);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = std::move(done);
    }
    running_ = false;
    ::PostMessageW(window_, kRunDone, 0, 0);
}

}  // namespace diag
