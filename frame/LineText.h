// A report line formatted into storage of its own size, so a value of any
// length is carried whole and nothing runs past a buffer. Short lines stay in
// the inline room; longer ones take heap storage, released with the object.
#pragma once

#include <cstddef>

namespace tessary {

class LineText {
public:
    // printf-style formatting.
    static LineText Format(const char* format, ...);

    LineText() = default;
    ~LineText();
    LineText(const LineText&) = delete;
    LineText& operator=(const LineText&) = delete;
    LineText(LineText&& other) noexcept;
    LineText& operator=(LineText&&) = delete;

    const char* c_str() const { return heap_ != nullptr ? heap_ : inline_; }

private:
    static constexpr std::size_t kInlineSize = 256;
    char inline_[kInlineSize] = {};
    char* heap_ = nullptr;
};

}  // namespace tessary
