// The machine state the driver probes read, made for one test and removed
// after it: driver files in the two views of the system driver folder,
// the USB class instances, the system driver key, the parallel device and
// the console line. Everything here works on the build's Wine prefix.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace driver_testing {

// Processor identifiers of the two kinds of machine.
extern const char kIdentifier32[];
extern const char kIdentifier64[];

// The system's message text for `code`, as ReportSystemError forwards it.
std::string SystemText(DWORD code);

// The two views of <windows>\system32\drivers: the real (64-bit) folder and
// the one a 32-bit process is redirected to (syswow64\drivers). Files are
// written through the prefix's unix path (Z:), which no redirection touches.
enum class View { SixtyFourBit, ThirtyTwoBit };

class DriverFolders {
public:
    // Starts from folders without the module's four driver files. With
    // `thirtyTwoBitFolder`, the 32-bit view's folder exists (it is made when
    // missing and removed again); without it, it is set aside when empty.
    explicit DriverFolders(bool thirtyTwoBitFolder = true);
    ~DriverFolders();
    DriverFolders(const DriverFolders&) = delete;
    DriverFolders& operator=(const DriverFolders&) = delete;

    // A file of `size` bytes (sparse when large), removed at the end.
    void write(View view, const std::string& name, ULONGLONG size);
    // The folder of one view, as a Windows path without trailing backslash.
    static std::string Folder(View view);
    // False when the requested folder layout could not be had.
    bool ready() const { return ready_; }

private:
    std::vector<std::string> written_;
    bool madeThirtyTwoBitFolder_ = false;
    bool restoreThirtyTwoBitFolder_ = false;
    bool ready_ = true;
};

// Registry data of a given type, stored byte for byte.
struct RegistryValue {
    DWORD type;
    std::string data;
};
// A REG_SZ with its terminator.
RegistryValue Text(const std::string& text);

// HKLM\SYSTEM\...\Class\{36FC9E60-...}: made by the test, removed after.
class UsbClassKey {
public:
    UsbClassKey();
    ~UsbClassKey();
    UsbClassKey(const UsbClassKey&) = delete;
    UsbClassKey& operator=(const UsbClassKey&) = delete;

    // One device instance, with "DriverDesc" when given.
    void addInstance(const std::string& name, const std::optional<RegistryValue>& driverDesc);
    static bool Exists();

private:
    HKEY key_ = nullptr;
};

// HKLM\SOFTWARE\Ostrell Technologies\Quorvane System Driver, in the 32-bit
// view as a 32-bit process sees it, with "CurrentVersion" when given.
class SystemDriverKey {
public:
    explicit SystemDriverKey(const std::optional<RegistryValue>& currentVersion);
    ~SystemDriverKey();
    SystemDriverKey(const SystemDriverKey&) = delete;
    SystemDriverKey& operator=(const SystemDriverKey&) = delete;
    static bool Exists();
};

// The parallel driver's device "\\.\OSTLDRV1": a link <prefix>/dosdevices/
// ostldrv1 -> /dev/null for the lifetime of the object. Wine 8 cannot make
// it from Windows code (DefineDosDevice brings the process down, and
// CreateSymbolicLink does nothing), so a unix ln/rm is started through
// CreateProcess; such a process cannot be waited for, so the object waits,
// bounded, until the device opens (or no longer opens).
class ScopedParallelDevice {
public:
    ScopedParallelDevice();
    ~ScopedParallelDevice();
    ScopedParallelDevice(const ScopedParallelDevice&) = delete;
    ScopedParallelDevice& operator=(const ScopedParallelDevice&) = delete;

    static bool Opens();
    // Removes a link left behind by an earlier run.
    static bool EnsureAbsent();
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

// Standard output of the C runtime (the one the module shares) sent to a
// file for the lifetime of the object, unbuffered, so that what is printed
// is in the file at once.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // What reached standard output so far, line ends as "\n".
    std::string text() const;

private:
    std::string path_;
    int saved_ = -1;
};

// Counts the non-overlapping occurrences of `part` in `text`.
int CountOf(const std::string& text, const std::string& part);

}  // namespace driver_testing
