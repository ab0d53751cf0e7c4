// Machine state: driver files in either view of the system driver folder.
// Made on the Wine prefix the caller runs in and taken away again; the
// suites hold it for one test (taking the matching CTest lock,
// machine-drivers or machine-services), the bench for its whole run.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace rig {

// The module's four driver file names.
extern const char* const kDriverFileNames[4];

// The two views of <windows>\system32\drivers on 64-bit Windows: the real
// (64-bit) folder and the one a 32-bit process is redirected to
// (syswow64\drivers). 32-bit Windows has no WOW64 and one view: its 32-bit
// view is system32\drivers, and there is no 64-bit view. Files are written
// through the prefix's unix path (Z:), which no redirection touches.
enum class View { SixtyFourBit, ThirtyTwoBit };

// True where this (32-bit) process runs under WOW64, i.e. on 64-bit Windows.
bool HasWow64();
// Whether `view` exists on this Windows.
bool ViewExists(View view);

// The folder of one view, as a Windows path without trailing backslash;
// empty for a view that does not exist.
std::string DriverFolder(View view);
// A driver file holding `bytes`, or of `size` bytes (sparse when large).
// Both fail in a view that does not exist.
bool WriteDriverFile(View view, const std::string& name, const std::string& bytes);
bool WriteDriverFileOfSize(View view, const std::string& name, ULONGLONG size);
void RemoveDriverFile(View view, const std::string& name);

// Both views without the module's driver files for the lifetime of the
// object, and the files written through it removed after.
class DriverFolders {
public:
    // With `thirtyTwoBitFolder`, the 32-bit view's folder exists (it is made
    // when missing and removed again); without it, it is set aside when empty
    // (never on one view, where it is system32\drivers: not ready then).
    explicit DriverFolders(bool thirtyTwoBitFolder = true);
    ~DriverFolders();
    DriverFolders(const DriverFolders&) = delete;
    DriverFolders& operator=(const DriverFolders&) = delete;

    // False when the file could not be written whole: a case that stands
    // on it must not go on. A view this machine does not have (the 64-bit
    // one on 32-bit Windows) takes nothing and is no failure: no module can
    // look there.
    [[nodiscard]] bool write(View view, const std::string& name, ULONGLONG size);
    static std::string Folder(View view) { return DriverFolder(view); }
    // False when the requested folder layout could not be had.
    bool ready() const { return ready_; }

private:
    std::vector<std::string> written_;
    bool madeThirtyTwoBitFolder_ = false;
    bool restoreThirtyTwoBitFolder_ = false;
    bool ready_ = true;
};

// One driver file for the lifetime of the object (not made in a view that
// does not exist); a folder it had to make (a fresh prefix has no
// syswow64\drivers) goes with the last such file.
class ScopedDriverFile {
public:
    ScopedDriverFile(View view, const std::string& name, const std::string& bytes = "driver");
    ~ScopedDriverFile();
    ScopedDriverFile(const ScopedDriverFile&) = delete;
    ScopedDriverFile& operator=(const ScopedDriverFile&) = delete;
    bool made() const { return made_; }

private:
    View view_;
    std::string name_;
    bool made_ = false;
};

}  // namespace rig
