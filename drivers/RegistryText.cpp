#include "RegistryText.h"

#include <new>
#include <utility>

namespace tessary {

namespace {

// The value may grow between asking its size and reading it; a few rounds
// are plenty for a value that is not being rewritten all the time.
constexpr int kReadRounds = 4;

// Terminates the data after the `returned` bytes, so that its text runs to
// its first NUL within them: data without one is taken whole, never past.
void EndText(char* text, DWORD returned) { text[returned] = '\0'; }

}  // namespace

void ReadBoundedValueText(HKEY key, const char* name, char* text, DWORD capacity) {
    DWORD size = capacity;
    const LSTATUS status = ::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    EndText(text, status == ERROR_SUCCESS && size <= capacity ? size : 0);
}

WholeValueText::WholeValueText(HKEY key, const char* name) {
    DWORD size = 0;
    if (::RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return;
    for (int round = 0; round < kReadRounds && size < MAXDWORD; ++round) {
        std::unique_ptr<char[]> data(new (std::nothrow) char[size + 1]);
        if (!data) return;
        DWORD returned = size;
        const LSTATUS status = ::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.get()),
                                                  &returned);
        if (status == ERROR_SUCCESS && returned <= size) {
            EndText(data.get(), returned);
            data_ = std::move(data);
            return;
        }
        if (status != ERROR_MORE_DATA) return;
        size = returned;  // the registry says how much room it needs now
    }
}

}  // namespace tessary
