#include "GuardedMemory.h"

#include <windows.h>

#include <cstring>

namespace rig {
namespace {

constexpr std::size_t kFront = 64;  // at least this much fill before the block

std::size_t PageSize() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

}  // namespace

GuardedMemory::GuardedMemory(std::size_t size, unsigned char fill) : size_(size), fill_(fill) {
    const std::size_t page = PageSize();
    const std::size_t usable = (size + kFront + page - 1) / page * page;
    base_ = static_cast<char*>(::VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_ == nullptr || !::VirtualProtect(base_ + usable, page, PAGE_NOACCESS, &old)) return;
    std::memset(base_, fill, usable);
    data_ = base_ + usable - size;
}

GuardedMemory::~GuardedMemory() {
    if (base_ != nullptr) ::VirtualFree(base_, 0, MEM_RELEASE);
}

bool GuardedMemory::frontIntact() const {
    if (data_ == nullptr) return false;
    for (const char* p = base_; p < data_; ++p)
        if (static_cast<unsigned char>(*p) != fill_) return false;
    return true;
}

GuardedText::GuardedText(const std::string& text) : memory_(text.size() + 1) {
    if (memory_.data() != nullptr) std::memcpy(memory_.data(), text.c_str(), text.size() + 1);
}

}  // namespace rig
