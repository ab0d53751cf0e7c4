#include "LineText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessary {

// The report lines are printf formats; a variadic keeps them as written.
LineText LineText::Format(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
    LineText line;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(line.inline_, kInlineSize, format, args);
    va_end(args);
    if (needed >= static_cast<int>(kInlineSize)) {
        // Should the allocation fail, the line keeps its cut inline form.
        char* heap = static_cast<char*>(std::malloc(static_cast<std::size_t>(needed) + 1));
        if (heap != nullptr) {
            // The storage was sized by the first pass: the line fits whole.
            (void)std::vsnprintf(heap, static_cast<std::size_t>(needed) + 1, format, again);
            line.heap_ = heap;
        }
    }
    va_end(again);
    return line;
}

LineText::~LineText() { std::free(heap_); }

LineText::LineText(LineText&& other) noexcept : heap_(other.heap_) {
    std::memcpy(inline_, other.inline_, kInlineSize);
    other.heap_ = nullptr;
}

}  // namespace tessary
