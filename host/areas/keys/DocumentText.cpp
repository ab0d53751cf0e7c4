#include "DocumentText.h"

#include <windows.h>

#include "AnsiText.h"
#include "Encoding.h"

namespace diag {
namespace {

bool IsUtf8(std::string_view bytes) {
    return bytes.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                  static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

}  // namespace

// The code pages other than UTF-8 in which the full reading reads a document.
bool DocumentText::eightBit() const { return codePage_ == 1252 || codePage_ == 28591 || codePage_ == 20127; }

std::string DocumentText::utf8(std::string_view bytes) const {
    // A record may end inside a character: its part shows as U+FFFD.
    if (eightBit() || codePage_ == CP_UTF8) return Utf8FromCodePage(codePage_, bytes);
    if (codePage_ == 0 && IsUtf8(bytes)) return std::string(bytes);
    return AnsiText::AsGiven(std::string(bytes)).utf8();
}

std::string DocumentText::bytes(const std::string& utf8) const {
    return eightBit() ? CodePageFromUtf8(codePage_, utf8) : utf8;
}

}  // namespace diag
