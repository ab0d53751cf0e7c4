// Output storage that ends where a no-access page begins, so a write (or
// read) one byte past it faults and fails the test.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace testing_support {

class GuardedMemory {
public:
    // `size` bytes, all set to `fill`.
    explicit GuardedMemory(std::size_t size, unsigned char fill = 0xA5) : size_(size) {
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        const std::size_t page = system.dwPageSize;
        const std::size_t room = (size + page - 1) / page * page;
        base_ = static_cast<char*>(::VirtualAlloc(nullptr, room + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        if (base_ == nullptr || !::VirtualProtect(base_ + room, page, PAGE_NOACCESS, &previous)) return;
        data_ = base_ + room - size;
        std::memset(data_, fill, size);
    }
    ~GuardedMemory() {
        if (base_ != nullptr) ::VirtualFree(base_, 0, MEM_RELEASE);
    }
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;

    // Null when the guard could not be set up.
    template <class T>
    T* as() const {
        return reinterpret_cast<T*>(data_);
    }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    char* base_ = nullptr;
    char* data_ = nullptr;
};

}  // namespace testing_support
