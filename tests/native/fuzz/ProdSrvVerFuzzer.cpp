// ProdSrvVer on any document: a terminated text within the 10-byte buffer,
// and, when not empty, the beginning of a ServerVersion element's text in
// the document's first 500 bytes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzDocument.h"
#include "tessary.h"

using testing_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testing_support::StoreDocument(data, size);
    std::unique_ptr<char[]> version(new char[TESSARY_VERSION_TEXT_SIZE]);
    std::memset(version.get(), 0xA5, TESSARY_VERSION_TEXT_SIZE);
    Check(ProdSrvVer(version.get()) == 0);

    const void* nul = std::memchr(version.get(), '\0', TESSARY_VERSION_TEXT_SIZE);
    Check(nul != nullptr);
    const std::string_view text(version.get());
    if (text.empty()) return 0;
    const std::string_view head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, TESSARY_FIRST_PIECE_SIZE));
    const std::string opening = "<ServerVersion>" + std::string(text);
    Check(head.find(opening) != std::string_view::npos);
    Check(head.find("</ServerVersion>") != std::string_view::npos);
    return 0;
}
