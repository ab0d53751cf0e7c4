#include "DriverMachine.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

#include "ScopedTempDir.h"

namespace driver_testing {

const char kIdentifier32[] = "x86 Family 6 Model 158 Stepping 10, GenuineIntel";
const char kIdentifier64[] = "AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD";

std::string SystemText(DWORD code) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string copy = length != 0 ? std::string(text, length) : std::string("\nUnknown Error");
    ::LocalFree(text);
    return copy;
}

ConsoleCapture::ConsoleCapture() {
    char folder[MAX_PATH];
    char file[MAX_PATH];
    ::GetTempPathA(MAX_PATH, folder);
    ::GetTempFileNameA(folder, "con", 0, file);
    path_ = file;
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int target = ::_open(path_.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (target < 0) return;
    saved_ = ::_dup(_fileno(stdout));
    ::_dup2(target, _fileno(stdout));
    ::_close(target);
}

ConsoleCapture::~ConsoleCapture() {
    std::fflush(stdout);
    if (saved_ >= 0) {
        ::_dup2(saved_, _fileno(stdout));
        ::_close(saved_);
    }
    ::DeleteFileA(path_.c_str());
}

std::string ConsoleCapture::text() const {
    std::fflush(stdout);
    std::string bytes = testing_support::ReadFileBytes(path_);
    std::string lines;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        lines += bytes[i];
    }
    return lines;
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace driver_testing
