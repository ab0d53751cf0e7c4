// Text in the ANSI code page, as Tessary.dll takes it and hands it back: the
// one kind of text inside the host that is not UTF-8. It is made only where
// the host meets the module (from UTF-8 for an argument, or as the module,
// its runtime or vestrial.dll gave it) and read only as UTF-8 or as the bytes
// an export takes. It converts to no other text by itself, so a text cannot
// be converted twice: AnsiText::FromUtf8 takes no AnsiText, and UTF-8 has no
// way back in but through it.
#pragma once

#include <string>
#include <string_view>

namespace diag {

class AnsiText {
public:
    AnsiText() = default;
    // UTF-8 in the ANSI code page; what the code page lacks becomes its
    // default character.
    static AnsiText FromUtf8(std::string_view utf8);
    // Bytes in the ANSI code page, as the module or the system gave them (a
    // null text as the empty one).
    static AnsiText AsGiven(const char* bytes);
    static AnsiText AsGiven(std::string bytes);

    std::string utf8() const;
    const std::string& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    bool operator==(const AnsiText& other) const { return bytes_ == other.bytes_; }
    bool operator!=(const AnsiText& other) const { return bytes_ != other.bytes_; }

private:
    explicit AnsiText(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string bytes_;
};

}  // namespace diag
