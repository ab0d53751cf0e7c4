#include "SystemMessage.h"

#include "Encoding.h"
#include "Owners.h"

namespace diag {
namespace {

constexpr std::size_t kMostInserts = 99;

}  // namespace

std::string SystemMessage(DWORD code, const std::vector<std::string>& inserts) {
    // Every insert a text may name (%1 to %99) gets an argument: those not
    // given stand for themselves, so that no text reads past the arrays.
    // In wide characters, so that a name outside the ANSI code page stays whole.
    std::vector<std::wstring> texts(kMostInserts);
    std::vector<DWORD_PTR> arguments(kMostInserts);
    for (std::size_t i = 0; i < kMostInserts; ++i) {
        texts[i] = i < inserts.size() ? WideFromUtf8(inserts[i]) : L"%" + std::to_wstring(i + 1);
        arguments[i] = reinterpret_cast<DWORD_PTR>(texts[i].c_str());
    }
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, reinterpret_cast<va_list*>(arguments.data()));
    const rig::UniqueLocalText owner(reinterpret_cast<char*>(text));
    if (length == 0 || text == nullptr) return "unknown error";
    std::wstring message(text, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return Utf8FromWide(message);
}

}  // namespace diag
