// Caller-owned memory that ends where an inaccessible page begins: a write
// (or read) one byte past its end faults at once and fails the test, and a
// write before its start spoils the fill that precedes it on its pages.
#pragma once

#include <cstddef>
#include <string>

namespace rig {

class GuardedMemory {
public:
    // `size` bytes, all set to `fill`, as is what lies before them.
    explicit GuardedMemory(std::size_t size, unsigned char fill = 0xA5);
    ~GuardedMemory();
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;

    // Null when the guard could not be set up.
    char* data() const { return data_; }
    template <class T>
    T* as() const {
        return reinterpret_cast<T*>(data_);
    }
    std::size_t size() const { return size_; }
    // The bytes in front of the block still hold the fill.
    bool frontIntact() const;

private:
    std::size_t size_;
    unsigned char fill_;
    char* base_ = nullptr;
    char* data_ = nullptr;
};

// A NUL-terminated text whose terminator is the last readable byte.
class GuardedText {
public:
    explicit GuardedText(const std::string& text);
    char* get() const { return memory_.data(); }

private:
    GuardedMemory memory_;
};

}  // namespace rig
