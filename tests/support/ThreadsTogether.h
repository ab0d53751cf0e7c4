// Runs one piece of work on several threads at once, for the concurrency
// cases: the threads are made first and released together, so that their
// calls overlap from the start, and the wait for them is bounded.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace testing_support {

// Runs work(0) ... work(threads - 1), each on a thread of its own, and
// returns when all have ended. A run that has not ended within `limitMs`
// ends the process with exit code 3 after naming `what` on standard error:
// its threads still use the caller's objects, and a hang is the very fault
// these cases look for, so nothing may go on past it.
void RunTogether(int threads, const std::function<void(int)>& work, DWORD limitMs, const std::string& what);

}  // namespace testing_support
