// The readers' read log, on top of the import ledger: the streams a module
// opens and closes, and the size and offset of every read, to show that
// every stream is closed and no read asks for more than a piece. One at a
// time, as the ledger beneath it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "ImportLedger.h"

namespace rig {

struct StreamRead {
    long offset;             // where the last seek put the stream; -1 when not set from the start
    std::size_t requested;   // bytes asked for
    std::size_t delivered;   // bytes the read gave
};

class ReadLog {
public:
    explicit ReadLog(HMODULE module);
    ~ReadLog();
    ReadLog(const ReadLog&) = delete;
    ReadLog& operator=(const ReadLog&) = delete;

    bool applied() const;
    int opens() const;
    // Every fclose, of an open stream or not.
    int closes() const;
    int seeks() const { return seeks_; }
    const std::vector<StreamRead>& reads() const { return reads_; }
    const ImportLedger& ledger() const { return ledger_; }

private:
    static int __cdecl Seek(FILE* stream, long offset, int origin);
    static std::size_t __cdecl Read(void* buffer, std::size_t size, std::size_t count, FILE* stream);

    ImportLedger ledger_;
    HookTable hooks_;
    int seeks_ = 0;
    long lastOffset_ = 0;
    std::vector<StreamRead> reads_;
};

}  // namespace rig
