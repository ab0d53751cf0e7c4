/*
 * Puts counting functions in place of a module's fopen, fclose, fseek and fread, each of which
 * passes the call on to the runtime. These functions get no object and reach theirs through
 * `active`, which is set before the first patch and cleared after the last is gone. So only one
 * StreamCalls may live at a time.
 */
#include "StreamCalls.h"

namespace testing_support {
namespace {

StreamCalls* active = nullptr;  // the suites are single-threaded

}  // namespace

StreamCalls::StreamCalls(HMODULE module) {
    active = this;
    open_ = std::make_unique<ImportPatch>(module, "msvcrt.dll", "fopen", reinterpret_cast<const void*>(&Open));
    close_ = std::make_unique<ImportPatch>(module, "msvcrt.dll", "fclose", reinterpret_cast<const void*>(&Close));
    seek_ = std::make_unique<ImportPatch>(module, "msvcrt.dll", "fseek", reinterpret_cast<const void*>(&Seek));
    read_ = std::make_unique<ImportPatch>(module, "msvcrt.dll", "fread", reinterpret_cast<const void*>(&Read));
}

StreamCalls::~StreamCalls() {
    open_.reset();
    close_.reset();
    seek_.reset();
    read_.reset();
    active = nullptr;
}

bool StreamCalls::applied() const {
    return open_->applied() && close_->applied() && seek_->applied() && read_->applied();
}

FILE* __cdecl StreamCalls::Open(const char* name, const char* mode) {
    FILE* stream = std::fopen(name, mode);
    // A failed open is not counted, since it leaves nothing to close.
    if (stream != nullptr) ++active->opens_;
    return stream;
}

int __cdecl StreamCalls::Close(FILE* stream) {
    ++active->closes_;
    return std::fclose(stream);
}

int __cdecl StreamCalls::Seek(FILE* stream, long offset, int origin) {
    ++active->seeks_;
    // An offset not counted from the start is noted as -1, as it gives no file position.
    active->lastOffset_ = origin == SEEK_SET ? offset : -1;
    return std::fseek(stream, offset, origin);
}

size_t __cdecl StreamCalls::Read(void* buffer, size_t size, size_t count, FILE* stream) {
    const size_t delivered = std::fread(buffer, size, count, stream);
    active->reads_.push_back({active->lastOffset_, size * count, delivered * size});
    return delivered;
}

}  // namespace testing_support
