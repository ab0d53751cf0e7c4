// The doctor's run on a worker thread of its own, so that the module's calls
// never block the window: each step and the end are posted to the window.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "DoctorRun.h"

namespace diag {

constexpr UINT kRunStep = WM_APP + 1;  // wParam: the step begun, lParam: the steps
constexpr UINT kRunDone = WM_APP + 2;  // take() holds the run

class RunWorker {
public:
    RunWorker(const TessaryLibrary& library, HWND window) : library_(library), window_(window) {}
    // A run still inside the module (past its deadline) is left to the
    // process's end, as the command line's run leaves it.
    ~RunWorker();
    RunWorker(const RunWorker&) = delete;
    RunWorker& operator=(const RunWorker&) = delete;

    // Starts a run; none may be running.
    void start(const Options& options);
    // Ends the run before its next step.
    void cancel() { cancelled_ = true; }
    bool running() const { return running_; }
    // The run that ended, once kRunDone has come.
    DoctorRun take();

private:
    class Steps : public DoctorSteps {
    public:
        explicit Steps(RunWorker& worker) : worker_(worker) {}
        void step(std::size_t index, std::size_t count) override;
        bool stopped() override { return worker_.cancelled_; }

    private:
        RunWorker& worker_;
    };

    void work(const Options& options);

    const TessaryLibrary& library_;
    HWND window_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    DoctorRun done_;
};

}  // namespace diag
