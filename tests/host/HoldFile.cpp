// Holds a file open as another program would, for the end-to-end tests:
//   hold-file PATH write|read
// "write" opens it for writing and lets no one else write or read it;
// "read" opens it for reading and lets others read it alone (a deny-write
// lock). Prints "held" once it holds the file, and lets it go when its
// standard input ends. The path is taken in wide characters, so that any
// name works.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "Owners.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold-file PATH write|read\n");
        return 2;
    }
    const bool write = std::wcscmp(argv[2], L"write") == 0;
    const rig::UniqueFileHandle file(::CreateFileW(argv[1], write ? GENERIC_WRITE : GENERIC_READ,
                                                   write ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        std::fprintf(stderr, "hold-file: %ls cannot be opened: error %lu\n", argv[1], ::GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
