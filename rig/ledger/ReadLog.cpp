/*
 * Adds hooks for fseek and fread to a Stream ledger on the same module: each read is logged with
 * the offset of the last seek, through the one ReadLog that `active` names.
 */
#include "ReadLog.h"

#include <cstdio>

namespace rig {
namespace {

ReadLog* active = nullptr;  // the readers' suites call on one thread
int(__cdecl* realSeek)(FILE*, long, int) = nullptr;
std::size_t(__cdecl* realRead)(void*, std::size_t, std::size_t, FILE*) = nullptr;

}  // namespace

ReadLog::ReadLog(HMODULE module)
    : ledger_(module, {Resource::Stream}),
      hooks_(module, {{"msvcrt.dll", "fseek", &Seek, &realSeek}, {"msvcrt.dll", "fread", &Read, &realRead}}) {
    active = this;
}

ReadLog::~ReadLog() { active = nullptr; }

bool ReadLog::applied() const { return ledger_.applied() && hooks_.applied(); }

int ReadLog::opens() const { return static_cast<int>(ledger_.taken(Resource::Stream)); }

int ReadLog::closes() const {
    // An fclose is entered as either a release or a stray, so the sum covers both.
    return static_cast<int>(ledger_.released(Resource::Stream) + ledger_.strayReleases(Resource::Stream));
}

int __cdecl ReadLog::Seek(FILE* stream, long offset, int origin) {
    ++active->seeks_;
    active->lastOffset_ = origin == SEEK_SET ? offset : -1;
    return realSeek(stream, offset, origin);
}

std::size_t __cdecl ReadLog::Read(void* buffer, std::size_t size, std::size_t count, FILE* stream) {
    const std::size_t delivered = realRead(buffer, size, count, stream);
    // fread counts items, so 10 items of 4 bytes with 3 delivered log 40 and 12.
    active->reads_.push_back({active->lastOffset_, size * count, delivered * size});
    return delivered;
}

}  // namespace rig
