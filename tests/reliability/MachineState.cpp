#include "MachineState.h"

#include <gtest/gtest.h>

#include <set>

#include "ScopedTempDir.h"

namespace reliability {
namespace {

using RedirectionSwitch = BOOL(WINAPI*)(PVOID*);
using RedirectionRevert = BOOL(WINAPI*)(PVOID);

// Runs `work` with the calling thread's redirection off, where the system has it.
template <class Work>
void WithoutRedirection(Work work) {
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    auto off = reinterpret_cast<RedirectionSwitch>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
    auto back = reinterpret_cast<RedirectionRevert>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
    PVOID old = nullptr;
    const bool switched = off != nullptr && off(&old);
    work();
    if (switched && back != nullptr) back(old);
}

// Driver folders that a ScopedDriverFile made (the syswow64 one is missing
// from a fresh prefix), to be removed once their last file has gone.
std::set<std::string>& FoldersMade() {
    static std::set<std::string> folders;
    return folders;
}

std::string WindowsDirectory() {
    char folder[MAX_PATH];
    const UINT n = ::GetSystemWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder, n);
}

}  // namespace

ScopedDriverFile::ScopedDriverFile(const std::string& suffix, bool real64, const std::string& bytes)
    : path_(WindowsDirectory() + suffix), real64_(real64) {
    auto make = [&] {
        // A fresh prefix has no syswow64\drivers folder: make it, and take it away after.
        const std::string folder = path_.substr(0, path_.rfind('\\'));
        if (::CreateDirectoryA(folder.c_str(), nullptr)) FoldersMade().insert(folder);
        folder_ = folder;
        HANDLE f = ::CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        made_ = ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE;
        ::CloseHandle(f);
    };
    if (real64_) {
        WithoutRedirection(make);
    } else {
        make();
    }
}

ScopedDriverFile::~ScopedDriverFile() {
    auto remove = [&] {
        ::DeleteFileA(path_.c_str());
        // The last file out takes away the folder that one of them made.
        if (FoldersMade().count(folder_) != 0 && ::RemoveDirectoryA(folder_.c_str())) FoldersMade().erase(folder_);
    };
    if (real64_) {
        WithoutRedirection(remove);
    } else {
        remove();
    }
}

std::vector<std::shared_ptr<ScopedDriverFile>> MakeDriverFiles(bool real64, const char* leftOut) {
    static const char* const kNames[] = {"QRVANUSB.SYS", "QVDUSB64.SYS", "QUORVANE.SYS", "QUORVANE64.SYS"};
    std::vector<std::shared_ptr<ScopedDriverFile>> files;
    for (const char* name : kNames) {
        if (leftOut != nullptr && std::string(leftOut) == name) continue;
        const std::string suffix = std::string("\\system32\\drivers\\") + name;
        files.push_back(std::make_shared<ScopedDriverFile>(suffix, real64));
        EXPECT_TRUE(files.back()->made()) << suffix << " could not be made";
    }
    return files;
}

ScopedRegistryKey::ScopedRegistryKey(const std::string& path) {
    // The key itself is made under its parent, by its name alone: the
    // registry refuses full paths of more than 255 characters, and a long
    // name is just what some cases want.
    const std::size_t split = path.rfind('\\');
    const std::string parentPath = path.substr(0, split);
    name_ = path.substr(split + 1);
    // The outermost part of the parent's path that does not exist yet.
    std::size_t at = 0;
    while (at != std::string::npos) {
        const std::size_t next = parentPath.find('\\', at + 1);
        const std::string prefix = parentPath.substr(0, next);
        HKEY probe = nullptr;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, prefix.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) {
            topCreated_ = prefix;
            break;
        }
        ::RegCloseKey(probe);
        at = next;
    }
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, parentPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent_,
                          nullptr) != ERROR_SUCCESS) {
        parent_ = nullptr;
        return;
    }
    HKEY existing = nullptr;
    if (::RegOpenKeyExA(parent_, name_.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS) {
        ::RegCloseKey(existing);
        existedBefore_ = true;
    }
    if (::RegCreateKeyExA(parent_, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
        key_ = nullptr;
    }
}

ScopedRegistryKey::~ScopedRegistryKey() {
    if (key_ != nullptr) {
        // A key that was there before keeps everything but what was set here.
        for (const std::string& name : valuesSet_) ::RegDeleteValueA(key_, name.c_str());
        ::RegCloseKey(key_);
    }
    if (parent_ != nullptr) {
        if (!existedBefore_) {
            ::RegDeleteTreeA(parent_, name_.c_str());
            ::RegDeleteKeyA(parent_, name_.c_str());
        }
        ::RegCloseKey(parent_);
    }
    if (!topCreated_.empty()) {
        ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, topCreated_.c_str());
        ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, topCreated_.c_str());
    }
}

bool ScopedRegistryKey::setValue(const char* name, DWORD type, const std::string& data) {
    valuesSet_.emplace_back(name);
    return key_ != nullptr && ::RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                               static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

void RemoveService(const char* name) {
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return;
    if (SC_HANDLE service = ::OpenServiceA(manager, name, DELETE)) {
        ::DeleteService(service);
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
}

ScopedService::ScopedService(const char* name) : name_(name) {
    RemoveService(name);
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return;
    // Never started: any program will do as its binary.
    const std::string binary = WindowsDirectory() + "\\system32\\cmd.exe";
    SC_HANDLE service = ::CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                         SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
    if (service != nullptr) {
        made_ = true;
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
}

ScopedService::~ScopedService() {
    if (made_) RemoveService(name_.c_str());
}

}  // namespace reliability
