// Presence and size probes for one driver file in the system driver
// directory, and the single-file probe that the driver exports share.
#pragma once

#include "LineText.h"
#include "Owners.h"

namespace tessary {

// The texts of one driver file as one export reports it.
struct DriverFileLines {
    const char* suffix;       // to the Windows directory, "\system32\drivers\..."
    const char* absentLine;   // sent when the file does not open (null: none)
    const char* presentLine;  // sent before the size line
};

// The shared Windows directory followed by `suffix`, however long.
LineText DriverFilePath(const char* suffix);

// A text read stream on the file, or none; then GetLastError holds the
// code of the failed open until the next system call.
rig::UniqueStream OpenDriverFile(const char* path);

// For a file that OpenDriverFile has just opened: the present line, then
// "File Size is %d bytes\n" with the low 32 bits of its size (-1 when the
// size cannot be read).
void ReportDriverFile(const char* path, const char* presentLine);

// Opens the file; present: its present and size lines, true. Absent: its
// absent line and the system's text for the open's error code, false.
bool ProbeDriverFile(const DriverFileLines& file);

}  // namespace tessary
