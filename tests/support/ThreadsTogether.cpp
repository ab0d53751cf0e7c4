/*
 * Holds the threads at one manual-reset event, lets them all go with a single signal, and waits
 * for them with a limit. Each thread borrows its Start record and the work by address, so both
 * must outlive it; when the wait fails or times out, the process is ended rather than returning
 * and destroying them.
 */
#include "ThreadsTogether.h"

#include <cstdio>
#include <vector>

#include "Owners.h"

namespace testing_support {
namespace {

struct Start {
    const std::function<void(int)>* work;
    HANDLE go;
    int index;
};

DWORD WINAPI Worker(void* argument) {
    const Start* start = static_cast<const Start*>(argument);
    ::WaitForSingleObject(start->go, INFINITE);
    (*start->work)(start->index);
    return 0;
}

}  // namespace

void RunTogether(int threads, const std::function<void(int)>& work, DWORD limitMs, const std::string& what) {
    const rig::UniqueKernelHandle go(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // Filled before the first thread is made, since a growing vector would move the elements the
    // threads point to.
    std::vector<Start> starts;
    for (int i = 0; i < threads; ++i) starts.push_back({&work, go.get(), i});
    std::vector<rig::UniqueKernelHandle> running;
    std::vector<HANDLE> handles;
    for (Start& start : starts) {
        running.emplace_back(::CreateThread(nullptr, 0, &Worker, &start, 0, nullptr));
        if (!running.back()) {
            std::fprintf(stderr, "%s: thread %d could not be made\n", what.c_str(), start.index);
            // TerminateProcess skips the runtime's own flushing, so the message is pushed out
            // first.
            std::fflush(stderr);
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
        handles.push_back(running.back().get());
    }
    ::SetEvent(go.get());
    // WaitForMultipleObjects takes at most 64 handles; the cases use fewer.
    const DWORD waited = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, limitMs);
    if (waited == WAIT_TIMEOUT || waited == WAIT_FAILED) {
        std::fprintf(stderr, "%s: %d threads did not end within %lu ms (a hang)\n", what.c_str(), threads,
                     static_cast<unsigned long>(limitMs));
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }
}

}  // namespace testing_support
