// tessary-diagw: the doctor in a window, for the people at the machine. It
// takes the doctor's options (`tessary-diagw --server HOST --timeout 10`),
// runs the same doctor as `tessary-diag doctor` and shows its verdicts.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "DiagnosticsWindow.h"
#include "Encoding.h"
#include "ModuleLibrary.h"

namespace {

constexpr wchar_t kTitle[] = L"Tessary Diagnostics";

std::vector<std::string> DoctorArguments() {
    std::vector<std::string> arguments = {"doctor"};
    int count = 0;
    LPWSTR* given = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; given != nullptr && i < count; ++i) arguments.push_back(diag::Utf8FromWide(given[i]));
    if (given != nullptr) ::LocalFree(given);
    return arguments;
}

// The server inquiry stores keyinfo.xml in the working folder; one started
// from the Start menu is the program's own, which its users may not write:
// the window works in a folder of the user's own.
void UseOwnFolder() {
    PWSTR local = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local))) return;
    const std::wstring folder = std::wstring(local) + L"\\Tessary";
    ::CoTaskMemFree(local);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    ::SetCurrentDirectoryW(folder.c_str());
}

int Tell(const std::string& text, UINT icon) {
    return ::MessageBoxW(nullptr, diag::WideFromUtf8(text).c_str(), kTitle, MB_OK | icon);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const diag::ParsedCommandLine parsed = diag::ParseCommandLine(DoctorArguments());
    if (!parsed.run) {
        Tell(parsed.error.empty() ? parsed.shown : parsed.error, parsed.error.empty() ? MB_ICONINFORMATION : MB_ICONERROR);
        return parsed.exitCode;
    }
    UseOwnFolder();
    const INITCOMMONCONTROLSEX controls = {sizeof controls,
                                           ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES |
                                               ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Loaded once and never unloaded: a run past its deadline may still be inside it.
    static const diag::TessaryLibrary library(parsed.options.modulePath);
    const std::string unusable = diag::LoadFailure(library);
    if (!unusable.empty()) {
        Tell("tessary-diagw: " + unusable, MB_ICONERROR);
        return diag::kExitModuleMissing;
    }
    if (!diag::ShowDiagnosticsWindow(library, parsed.options)) ::ExitProcess(0);
    return 0;
}
