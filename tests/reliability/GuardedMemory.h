// Caller-owned memory that ends where an inaccessible page begins: a write
// (or read) past its end faults at once, and a write before its start
// spoils the pattern that fills the rest of its first page.
#pragma once

#include <cstddef>
#include <string>

namespace reliability {

class GuardedBlock {
public:
    explicit GuardedBlock(std::size_t size);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // The bytes in front of the block still hold their pattern.
    bool frontIntact() const;

    template <class T>
    T* as() const {
        return reinterpret_cast<T*>(data_);
    }

private:
    char* base_ = nullptr;
    std::size_t reserved_ = 0;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A NUL-terminated text whose terminator is the last readable byte.
class GuardedText {
public:
    explicit GuardedText(const std::string& text);
    char* get() const { return block_.data(); }

private:
    GuardedBlock block_;
};

}  // namespace reliability
