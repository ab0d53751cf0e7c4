/*
 * Converts the path to wide characters and asks the system for its full form, growing the buffer
 * until the answer fits.
 */
#include <windows.h>

#include <vector>

#include "WideText.h"

namespace rig {

std::string FullPathName(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        // On success the length leaves out the terminator; otherwise it is the size needed with
        // it.
        if (length < full.size()) return Utf8FromWide(std::wstring_view(full.data(), length));
        full.resize(length);
    }
}

}  // namespace rig
