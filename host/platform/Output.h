// Where the host's own text goes (the report, the JSON document, messages):
// UTF-8 bytes to a pipe or a file, wide characters to a Windows console,
// whose code page could not show every character.
#pragma once

#include <windows.h>

#include <string_view>

#include "Owners.h"

namespace diag {

class Output {
public:
    // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE. The handle is duplicated, so
    // that redirecting the runtime's standard output later (the module's
    // console capture) leaves this one as it was.
    explicit Output(DWORD standardHandle);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Writes UTF-8 text at once, unbuffered; false when it did not all go.
    bool write(std::string_view utf8);
    bool console() const { return console_; }

private:
    bool writeConsole(std::string_view utf8);
    bool writeBytes(std::string_view utf8);

    rig::UniqueKernelHandle handle_;
    bool console_ = false;
};

// Colour only on a console, and never when NO_COLOR is set (to anything but
// the empty text). Asked before the module's console capture takes standard
// output.
bool WantsColour(const Output& out);

}  // namespace diag
