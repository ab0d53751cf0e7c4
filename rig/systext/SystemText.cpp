#include "SystemText.h"

#include "Owners.h"
#include "tessary.h"

namespace rig {

std::string SystemText(DWORD code) {
    // The module's own flags and language, copied (see SystemText.h): some
    // texts hold %1-style inserts, and there are no arguments to fill them
    // from.
    constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
    rig::UniqueLocalText text;
    const DWORD length = ::FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                          reinterpret_cast<LPSTR>(text.put()), 0, nullptr);
    return length != 0 && text ? std::string(text.get(), length) : std::string(TESSARY_LINE_UNKNOWN_ERROR);
}

}  // namespace rig
