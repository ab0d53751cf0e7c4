// Counts the runtime stream calls Tessary.dll makes while the object lives,
// through its import address table: opens and closes, and the size and
// offset of every read, to show that every stream is closed and no read asks
// for more than a piece.
#pragma once

#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "ImportPatch.h"

namespace testing_support {

struct StreamRead {
    long offset;        // where the last seek put the stream
    size_t requested;   // bytes asked for
    size_t delivered;   // bytes the read gave
};

class StreamCalls {
public:
    explicit StreamCalls(HMODULE module);
    ~StreamCalls();
    StreamCalls(const StreamCalls&) = delete;
    StreamCalls& operator=(const StreamCalls&) = delete;

    bool applied() const;
    int opens() const { return opens_; }
    int closes() const { return closes_; }
    int seeks() const { return seeks_; }
    const std::vector<StreamRead>& reads() const { return reads_; }

private:
    static FILE* __cdecl Open(const char* name, const char* mode);
    static int __cdecl Close(FILE* stream);
    static int __cdecl Seek(FILE* stream, long offset, int origin);
    static size_t __cdecl Read(void* buffer, size_t size, size_t count, FILE* stream);

    std::unique_ptr<ImportPatch> open_, close_, seek_, read_;
    int opens_ = 0, closes_ = 0, seeks_ = 0;
    long lastOffset_ = 0;
    std::vector<StreamRead> reads_;
};

}  // namespace testing_support
