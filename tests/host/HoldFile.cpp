// Holds a file open as another program would, for the end-to-end tests:
//   hold-file PATH write|read
// "write" opens it for writing and lets no one else write or read it;
// "read" opens it for reading and lets others read it alone (a deny-write
// lock). Prints "held" once it holds the file, and lets it go when its
// standard input ends.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold-file PATH write|read\n");
        return 2;
    }
    const bool write = std::strcmp(argv[2], "write") == 0;
    HANDLE file = ::CreateFileA(argv[1], write ? GENERIC_WRITE : GENERIC_READ, write ? 0 : FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold-file: %s cannot be opened: error %lu\n", argv[1], ::GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    ::CloseHandle(file);
    return 0;
}
