#include "StdoutCapture.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "RunFiles.h"

namespace rig {

StdoutCapture::StdoutCapture(Buffering buffering) {
    (void)std::fflush(stdout);
    if (buffering == Buffering::Off) (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
    int capture = -1;
    // A file of this run's, so that one left by a run that was killed is
    // known as such and removed by the next.
    std::wstring path;
    UniqueFileHandle file = MakeRunFile(TempFolder(), L"console", path);
    if (!file) {
        lost_ = ::GetLastError();
    } else {
        capture = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_WRONLY | _O_BINARY);
        if (capture < 0) {
            lost_ = ERROR_INVALID_HANDLE;
            file.reset();
            ::DeleteFileW(path.c_str());
        } else {
            (void)file.release();  // the descriptor owns it now
        }
    }
    if (capture < 0) {
        // No file to read it back from: the text is set aside unread rather
        // than let through to the real output.
        capture = _open("NUL", _O_WRONLY | _O_BINARY);
        if (capture < 0) return;
        if (lost_ == 0) lost_ = ERROR_PATH_NOT_FOUND;
    } else {
        path_ = path;
        reader_.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    savedStdout_ = _dup(_fileno(stdout));
    if (savedStdout_ >= 0 && _dup2(capture, _fileno(stdout)) == 0) {
        // The bytes as written, without line-end translation.
        _setmode(_fileno(stdout), _O_BINARY);
    } else {
        if (savedStdout_ >= 0) _close(savedStdout_);
        savedStdout_ = -1;
    }
    _close(capture);
}

StdoutCapture::~StdoutCapture() {
    (void)std::fflush(stdout);
    if (savedStdout_ >= 0) {
        _setmode(_fileno(stdout), _O_TEXT);
        _dup2(savedStdout_, _fileno(stdout));
        _close(savedStdout_);
    }
    reader_.reset();
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
}

std::string StdoutCapture::drain() {
    (void)std::fflush(stdout);
    std::string text;
    // Without a reader the result is empty, not an error.
    if (!reader_) return text;
    // The reader has its own file position, which each read advances: after "abc" is drained and
    // "de" printed, the next call returns "de".
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(reader_.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
    return text;
}

}  // namespace rig
