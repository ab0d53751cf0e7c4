// Owner of one system resource: closes it when it goes out of scope, so a
// handle, key, stream or library is released on every path by construction.
// Each resource kind supplies a traits type:
//   struct Traits { using type = ...; static type invalid(); static void close(type); };
#pragma once

#include <utility>

namespace rig {

template <class Traits>
class UniqueAny {
public:
    using type = typename Traits::type;

    UniqueAny() noexcept : value_(Traits::invalid()) {}
    explicit UniqueAny(type value) noexcept : value_(value) {}
    ~UniqueAny() { reset(); }

    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    type get() const noexcept { return value_; }
    bool valid() const noexcept { return value_ != Traits::invalid(); }
    explicit operator bool() const noexcept { return valid(); }

    // Closes what is held and takes `value` instead.
    void reset(type value = Traits::invalid()) noexcept {
        if (valid()) Traits::close(value_);
        value_ = value;
    }
    type release() noexcept { return std::exchange(value_, Traits::invalid()); }

    // For out-parameters: closes what is held and hands out the slot.
    type* put() noexcept {
        reset();
        return &value_;
    }

private:
    type value_;
};

}  // namespace rig
