/*
 * Sends UTF-8 text to a private duplicate of a standard handle. The constructor finds out once
 * whether that handle is a console, and write then picks wide console calls or plain byte writes.
 * Both paths loop until everything has gone or a call fails or makes no progress.
 */
#include "Output.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Encoding.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace diag {
namespace {

// Console writes go in pieces; a piece never splits a surrogate pair.
constexpr std::size_t kConsolePiece = 8192;

}  // namespace

Output::Output(DWORD standardHandle) {
    HANDLE original = ::GetStdHandle(standardHandle);
    // With no usable standard handle, handle_ stays empty and each write returns false.
    if (original == nullptr || original == INVALID_HANDLE_VALUE) return;
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return;
    }
    handle_.reset(copy);
    DWORD mode = 0;
    // The file type alone is not enough: the NUL device is a character device too, but has no
    // console mode.
    console_ = ::GetFileType(copy) == FILE_TYPE_CHAR && ::GetConsoleMode(copy, &mode);
}

bool Output::write(std::string_view utf8) {
    if (!handle_ || utf8.empty()) return static_cast<bool>(handle_);
    return console_ ? writeConsole(utf8) : writeBytes(utf8);
}

bool Output::writeConsole(std::string_view utf8) {
    const std::wstring wide = WideFromUtf8(utf8);
    std::size_t done = 0;
    while (done < wide.size()) {
        std::size_t piece = std::min(wide.size() - done, kConsolePiece);
        // If unit 8192 is a high surrogate, 8191 units go and the pair starts the next piece. The
        // test for more than one unit keeps the piece from shrinking to zero, which would end the
        // write as failed.
        if (piece > 1 && IS_HIGH_SURROGATE(wide[done + piece - 1])) --piece;
        DWORD written = 0;
        if (!::WriteConsoleW(handle_.get(), wide.data() + done, static_cast<DWORD>(piece), &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool Output::writeBytes(std::string_view utf8) {
    std::size_t done = 0;
    while (done < utf8.size()) {
        DWORD written = 0;
        if (!::WriteFile(handle_.get(), utf8.data() + done, static_cast<DWORD>(utf8.size() - done), &written,
                         nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// May change the console: where escape sequences are off, it tries to turn them on and leaves them
// on. The NO_COLOR and console tests come first, so that the mode is untouched when colour is not
// wanted.
bool WantsColour(const Output& out) {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') return false;
    if (!out.console()) return false;
    HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(handle, &mode)) return false;
    // A console that takes no escape sequences (before Windows 10) gets none.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace diag
