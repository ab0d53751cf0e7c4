#include "ModuleConsole.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "Encoding.h"

namespace diag {

ModuleConsole::ModuleConsole() {
    (void)std::fflush(stdout);
    // The temporary folder by its wide name: a user's folder may lie outside
    // the ANSI code page.
    wchar_t folder[MAX_PATH + 1];
    wchar_t file[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"tsd", 0, file) == 0) return;
    const int capture = _wopen(file, _O_WRONLY | _O_BINARY | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (capture < 0) {
        ::DeleteFileW(file);
        return;
    }
    path_ = file;
    reader_.reset(::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    savedStdout_ = _dup(_fileno(stdout));
    if (savedStdout_ >= 0 && _dup2(capture, _fileno(stdout)) == 0) {
        // The module's bytes as it wrote them, without line-end translation.
        _setmode(_fileno(stdout), _O_BINARY);
    } else {
        // Without the redirection the module's text reaches the real output.
        if (savedStdout_ >= 0) _close(savedStdout_);
        savedStdout_ = -1;
    }
    _close(capture);
}

ModuleConsole::~ModuleConsole() {
    (void)std::fflush(stdout);
    if (savedStdout_ >= 0) {
        _setmode(_fileno(stdout), _O_TEXT);
        _dup2(savedStdout_, _fileno(stdout));
        _close(savedStdout_);
    }
    reader_.reset();
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
}

std::string ModuleConsole::drain() {
    (void)std::fflush(stdout);
    std::string text;
    if (!reader_) return text;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(reader_.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
    return Utf8FromAnsi(text);
}

}  // namespace diag
