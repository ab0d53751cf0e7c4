// Registry values read as text: the data up to its first NUL, within what
// the registry returned, whatever the value's type (a value without a NUL,
// binary or numeric data included).
#pragma once

#include <windows.h>

#include <memory>

namespace tessary {

// Room for a value of up to `Capacity` bytes and the terminator the module adds.
template <DWORD Capacity>
struct BoundedValueText {
    char text[Capacity + 1] = {};
};

// Reads `name` with a capacity of `capacity` bytes into `text` (which has
// room for capacity + 1). A value that is missing, cannot be read or does
// not fit leaves `text` empty.
void ReadBoundedValueText(HKEY key, const char* name, char* text, DWORD capacity);

template <DWORD Capacity>
void ReadValueText(HKEY key, const char* name, BoundedValueText<Capacity>& value) {
    ReadBoundedValueText(key, name, value.text, Capacity);
}

// A value of any size, read whole.
class WholeValueText {
public:
    WholeValueText(HKEY key, const char* name);
    // Empty when the value is missing or cannot be read.
    const char* c_str() const { return data_ ? data_.get() : ""; }

private:
    std::unique_ptr<char[]> data_;
};

}  // namespace tessary
