// Owners for the kernel, registry, service and runtime resources the module
// opens. Internet handles and sockets have owners of their own
// (InternetOwner.h, SocketOwner.h), so that only their users need WinINet or
// Winsock. Each close keeps the thread's last error.
#pragma once

#include <windows.h>

#include "LastErrorKept.h"
#include "StreamOwner.h"
#include "UniqueAny.h"

namespace rig {
namespace owners {

// CreateFile and friends: INVALID_HANDLE_VALUE means none.
struct FileHandleTraits {
    using type = HANDLE;
    static type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(type h) {
        const LastErrorKept kept;
        ::CloseHandle(h);
    }
};

// Kernel objects (events, processes, threads): null means none.
struct KernelHandleTraits {
    using type = HANDLE;
    static type invalid() { return nullptr; }
    static void close(type h) {
        const LastErrorKept kept;
        ::CloseHandle(h);
    }
};

struct LibraryTraits {
    using type = HMODULE;
    static type invalid() { return nullptr; }
    static void close(type h) {
        const LastErrorKept kept;
        ::FreeLibrary(h);
    }
};

struct RegKeyTraits {
    using type = HKEY;
    static type invalid() { return nullptr; }
    static void close(type h) {
        const LastErrorKept kept;
        ::RegCloseKey(h);
    }
};

struct ServiceHandleTraits {
    using type = SC_HANDLE;
    static type invalid() { return nullptr; }
    static void close(type h) {
        const LastErrorKept kept;
        ::CloseServiceHandle(h);
    }
};

// FindFirstFile's searches: INVALID_HANDLE_VALUE means none.
struct FindHandleTraits {
    using type = HANDLE;
    static type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(type h) {
        const LastErrorKept kept;
        ::FindClose(h);
    }
};

// Memory the system allocated for the caller (FORMAT_MESSAGE_ALLOCATE_BUFFER).
struct LocalMemoryTraits {
    using type = char*;
    static type invalid() { return nullptr; }
    static void close(type p) {
        const LastErrorKept kept;
        ::LocalFree(p);
    }
};

}  // namespace owners

using UniqueFileHandle = UniqueAny<owners::FileHandleTraits>;
using UniqueKernelHandle = UniqueAny<owners::KernelHandleTraits>;
using UniqueLibrary = UniqueAny<owners::LibraryTraits>;
using UniqueRegKey = UniqueAny<owners::RegKeyTraits>;
using UniqueServiceHandle = UniqueAny<owners::ServiceHandleTraits>;
using UniqueFindHandle = UniqueAny<owners::FindHandleTraits>;
using UniqueLocalText = UniqueAny<owners::LocalMemoryTraits>;

}  // namespace rig
