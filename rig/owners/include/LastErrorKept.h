// Keeps the thread's last error across a close: an owner released on the way
// out of a failure must not replace the reason the caller is about to read.
#pragma once

#include <windows.h>

namespace rig {
namespace owners {

class LastErrorKept {
public:
    LastErrorKept() noexcept : error_(::GetLastError()) {}
    ~LastErrorKept() { ::SetLastError(error_); }
    LastErrorKept(const LastErrorKept&) = delete;
    LastErrorKept& operator=(const LastErrorKept&) = delete;

private:
    DWORD error_;
};

}  // namespace owners
}  // namespace rig
