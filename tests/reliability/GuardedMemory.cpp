/*
 * Reserves whole pages, closes the last to access and pushes the block up against it, with a known
 * fill in front for frontIntact to check.
 */
#include "GuardedMemory.h"

#include <windows.h>

#include <cstring>

namespace reliability {
namespace {

constexpr unsigned char kPattern = 0xA5;
constexpr std::size_t kFront = 64;  // at least this much pattern before the block

std::size_t PageSize() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

}  // namespace

GuardedBlock::GuardedBlock(std::size_t size) : size_(size) {
    const std::size_t page = PageSize();
    // Rounds up to whole pages: with 4096-byte pages, 10 bytes need one and 4033 need two, as 4033
    // + 64 is 4097.
    const std::size_t usable = (size + kFront + page - 1) / page * page;
    reserved_ = usable + page;
    base_ = static_cast<char*>(::VirtualAlloc(nullptr, reserved_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr) return;
    DWORD old = 0;
    ::VirtualProtect(base_ + usable, page, PAGE_NOACCESS, &old);
    // Alignment follows from the size: 4 bytes start at offset 4092, 10 at 4086.
    data_ = base_ + usable - size;
    std::memset(base_, kPattern, usable);
}

GuardedBlock::~GuardedBlock() {
    if (base_ != nullptr) ::VirtualFree(base_, 0, MEM_RELEASE);
}

bool GuardedBlock::frontIntact() const {
    for (const char* p = base_; p < data_; ++p)
        if (static_cast<unsigned char>(*p) != kPattern) return false;
    return true;
}

GuardedText::GuardedText(const std::string& text) : block_(text.size() + 1) {
    std::memcpy(block_.data(), text.c_str(), text.size() + 1);
}

}  // namespace reliability
