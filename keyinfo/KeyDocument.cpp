#include "KeyDocument.h"

#include <cstring>

namespace tessary {

rig::UniqueStream OpenKeyDocument() {
    // "a+" reads and writes without truncating and creates a missing
    // document; binary, so offsets are the file's bytes and neither CR LF
    // nor a 0x1A byte changes what is read. The readers never write.
    return rig::UniqueStream(std::fopen(kKeyDocumentName, "a+b"));
}

void DocumentPiece::Read(std::FILE* document, std::int32_t offset, std::size_t size) {
    std::memset(bytes_, 0, sizeof bytes_);
    delivered_ = 0;
    if (document == nullptr || size > sizeof bytes_) return;
    // Every read seeks: where an append stream starts reading is the
    // runtime's choice, and a later pass must read at its own offset.
    if (std::fseek(document, offset, SEEK_SET) != 0) return;
    delivered_ = std::fread(bytes_, 1, size, document);
}

std::string_view DocumentPiece::text() const {
    const void* nul = std::memchr(bytes_, '\0', delivered_);
    const std::size_t length = nul != nullptr ? static_cast<const char*>(nul) - bytes_ : delivered_;
    return std::string_view(bytes_, length);
}

int FindTag(std::string_view text, std::string_view tag, int from) {
    const std::size_t position = text.find(tag, static_cast<std::size_t>(from));
    return position == std::string_view::npos ? kNotFound : static_cast<int>(position);
}

std::string_view GetElementText(std::string_view text, std::string_view openingTag, std::string_view closingTag) {
    const std::size_t opening = text.find(openingTag);
    if (opening == std::string_view::npos) return {};
    // The closing tag is searched from the start too, not from behind the
    // opening tag: one that begins before the opening tag ends yields nothing.
    const std::size_t closing = text.find(closingTag);
    const std::size_t begin = opening + openingTag.size();
    if (closing == std::string_view::npos || closing < begin) return {};
    return text.substr(begin, closing - begin);
}

}  // namespace tessary
