// The machine state the module reads, made on the Wine prefix the caller
// runs in and taken away again: driver files in either view of the system
// driver folder, registry keys and values, the parallel key driver's device
// link, installed services. The suites hold these for one test (and take the
// matching CTest lock, machine-drivers or machine-services); the bench puts
// its own prefix into a state that outlives the call.
#pragma once

#include <windows.h>

#include "Owners.h"

#include <optional>
#include <string>
#include <vector>

namespace rig {

// ---- driver files ----------------------------------------------------------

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

// ---- registry --------------------------------------------------------------

// The keys themselves are tessary.h's TESSARY_USB_CLASS_KEY, TESSARY_VENDOR_KEY
// and TESSARY_SYSTEM_DRIVER_KEY.

// Registry data of a given type, stored byte for byte.
struct RegistryValue {
    DWORD type;
    std::string data;
};
// A REG_SZ with its terminator.
RegistryValue Text(const std::string& text);

// HKLM\`path` (32-bit view, as the module reads it) with one value set,
// made with its missing parents.
bool SetRegistryValue(const std::string& path, const char* name, const RegistryValue& value);
// HKLM\`path` and everything below it.
void DeleteRegistryTree(const std::string& path);
bool RegistryKeyExists(const std::string& path);

// A key under HKEY_LOCAL_MACHINE, created with its missing parents and
// deleted with everything below it. Parents that existed before are left; a
// key that existed before keeps everything but the values set here.
class ScopedRegistryKey {
public:
    explicit ScopedRegistryKey(const std::string& path);
    ~ScopedRegistryKey();
    ScopedRegistryKey(const ScopedRegistryKey&) = delete;
    ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

    bool made() const { return key_.valid(); }
    bool setValue(const char* name, DWORD type, const std::string& data);
    bool setValue(const char* name, const RegistryValue& value) { return setValue(name, value.type, value.data); }

private:
    std::string topCreated_;  // the outermost parent this object created, if any
    std::string name_;        // the key's own name under its parent
    bool existedBefore_ = false;
    std::vector<std::string> valuesSet_;
    UniqueRegKey parent_;
    UniqueRegKey key_;
};

// The USB class key, made by the test and removed after, whole.
class UsbClassKey {
public:
    UsbClassKey();
    ~UsbClassKey();
    UsbClassKey(const UsbClassKey&) = delete;
    UsbClassKey& operator=(const UsbClassKey&) = delete;

    // One device instance, with "DriverDesc" when given.
    void addInstance(const std::string& name, const std::optional<RegistryValue>& driverDesc);
    static bool Exists();
};

// The system driver's key with "CurrentVersion" when given; the vendor key
// is removed after, whole.
class SystemDriverKey {
public:
    explicit SystemDriverKey(const std::optional<RegistryValue>& currentVersion);
    ~SystemDriverKey();
    SystemDriverKey(const SystemDriverKey&) = delete;
    SystemDriverKey& operator=(const SystemDriverKey&) = delete;
    static bool Exists();
};

// ---- the parallel device ---------------------------------------------------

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

// ---- services --------------------------------------------------------------

// Installs a demand-start service running `binary`; true when it is there
// (an existing one included).
bool InstallService(const char* name, const std::string& binary);
// Stops a service of that name (ending its process if it will not stop) and
// deletes it; true when no such service is left.
bool RemoveService(const char* name);
// Waits, bounded, until `service` shows `state`.
bool WaitForServiceState(SC_HANDLE service, DWORD state);
// Stops `service`, ending its process if it does not stop when told.
void StopService(SC_HANDLE service);
// The manager drops a deleted service once its last handle is closed.
bool WaitUntilServiceGone(SC_HANDLE manager, const char* name);

// An installed, never started service for the lifetime of the object.
class ScopedService {
public:
    explicit ScopedService(const char* name);
    ~ScopedService();
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
    bool made() const { return made_; }

private:
    std::string name_;
    bool made_ = false;
};

}  // namespace rig
