#include "SystemText.h"

#include "Owners.h"
#include "WideText.h"
#include "tessary.h"

namespace rig {
namespace {

constexpr std::size_t kMostInserts = 99;

}  // namespace

std::string SystemText(DWORD code) {
    // The module's own flags and language, copied (see SystemText.h): some
    // texts hold %1-style inserts, and there are no arguments to fill them
    // from.
    constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
    UniqueLocalText text;
    const DWORD length = ::FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                          reinterpret_cast<LPSTR>(text.put()), 0, nullptr);
    return length != 0 && text ? std::string(text.get(), length) : std::string(TESSARY_LINE_UNKNOWN_ERROR);
}

std::string SystemMessage(DWORD code, const std::vector<std::string>& inserts, const char* fallback) {
    // Every insert a text may name (%1 to %99) gets an argument: those not
    // given stand for themselves, so that no text reads past the arrays.
    std::vector<std::wstring> texts(kMostInserts);
    std::vector<DWORD_PTR> arguments(kMostInserts);
    for (std::size_t i = 0; i < kMostInserts; ++i) {
        texts[i] = i < inserts.size() ? WideFromUtf8(inserts[i]) : L"%" + std::to_wstring(i + 1);
        arguments[i] = reinterpret_cast<DWORD_PTR>(texts[i].c_str());
    }
    UniqueLocalText text;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, code, 0,
        reinterpret_cast<LPWSTR>(text.put()), 0, reinterpret_cast<va_list*>(arguments.data()));
    if (length == 0 || !text) return fallback;
    std::wstring message(reinterpret_cast<const wchar_t*>(text.get()), length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return Utf8FromWide(message);
}

std::string SystemError(DWORD code, const std::vector<std::string>& inserts, const char* fallback) {
    return SystemMessage(code, inserts, fallback) + " (error " + std::to_string(code) + ")";
}

}  // namespace rig
