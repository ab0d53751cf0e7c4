// The module's readers copy the stored document's bytes as they stand: the
// document's own encoding, not the ANSI code page, tells how they read.
#pragma once

#include <string>
#include <string_view>

namespace diag {

class DocumentText {
public:
    // `codePage` as the full reading found it (0: none declared).
    explicit DocumentText(unsigned codePage) : codePage_(codePage) {}
    // The module's bytes as UTF-8: by the document's code page (UTF-8 or
    // 8-bit), as UTF-8 where it declares none and the bytes are UTF-8, else
    // by the ANSI code page.
    std::string utf8(std::string_view bytes) const;
    // A value of the document read in full (UTF-8) in the document's bytes,
    // as the readers would copy it.
    std::string bytes(const std::string& utf8) const;

private:
    bool eightBit() const;
    unsigned codePage_;
};

}  // namespace diag
