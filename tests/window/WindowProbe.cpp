// window-probe: drives tessary-diagw from another process by window
// messages, as a person would through its controls, and prints what its
// controls hold, one "name<TAB>value" line each (UTF-8, line feeds as \n).
//   window-probe state               the controls' texts, the rows and their icons
//   window-probe wait-done SECONDS   waits until a run has ended, then state
//   window-probe wait-step TEXT SECONDS  waits until the step line holds TEXT
//   window-probe select ROW          selects a row of the areas
//   window-probe click ID            clicks a button (posted: it may open a dialog)
//   window-probe key VK              a key pressed where the focus is (13 Enter, 27 Esc)
//   window-probe mnemonic LETTER     Alt and LETTER where the focus is
//   window-probe key-and-wait VK SECONDS  the key, then waits until the run has ended:
//                                    how long that took ("elapsed<TAB>ms"), then state
//   window-probe set ID TEXT         an edit's text; for the role box, the choice's index
//   window-probe save TITLE PATH     answers the save dialog titled TITLE with PATH
//   window-probe clipboard           the clipboard's text
//   window-probe close               asks the window to close (WM_CLOSE)
//   window-probe rect                the window's client area on the screen: left top right bottom
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "Owners.h"

namespace {

constexpr wchar_t kTitle[] = L"Tessary Diagnostics";
constexpr int kAreas = 1009;
constexpr int kStatus = 1018;
constexpr int kStep = 1005;
constexpr int kRole = 1003;
constexpr int kProgress = 1006;
// The texts a state names, by control id.
struct Named {
    const char* name;
    int id;
};
constexpr Named kTexts[] = {{"server", 1001}, {"role", 1004}, {"step", 1005}, {"details", 1011}, {"fix", 1013},
                            {"save", 1014},   {"copy", 1015}, {"bundle", 1016}};
constexpr Named kEnabled[] = {{"run-again", IDOK}, {"cancel", 1007}, {"save", 1014}, {"copy", 1015},
                              {"bundle", 1016}};

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

std::string Shown(const std::wstring& wide) {
    std::string out;
    for (const char c : Utf8(wide)) {
        if (c == '\r') continue;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

void Print(const char* name, const std::string& value) { std::printf("%s\t%s\n", name, value.c_str()); }

std::wstring TextOf(HWND window) {
    wchar_t text[8192] = {};
    ::SendMessageTimeoutW(window, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

HWND Find() { return ::FindWindowW(L"#32770", kTitle); }

// Memory of the probe's own inside the window's process, for the messages
// whose buffers the system does not carry across processes.
class RemoteMemory {
public:
    RemoteMemory(HWND window, std::size_t size) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        process_.reset(::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process));
        if (process_) at_ = ::VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteMemory() {
        if (at_ != nullptr) ::VirtualFreeEx(process_.get(), at_, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    void* at() const { return at_; }
    void write(const void* bytes, std::size_t size, std::size_t offset = 0) const {
        ::WriteProcessMemory(process_.get(), static_cast<char*>(at_) + offset, bytes, size, nullptr);
    }
    void read(void* bytes, std::size_t size, std::size_t offset = 0) const {
        ::ReadProcessMemory(process_.get(), static_cast<char*>(at_) + offset, bytes, size, nullptr);
    }

private:
    rig::UniqueKernelHandle process_;
    void* at_ = nullptr;
};

constexpr std::size_t kTextChars = 4096;

std::wstring StatusPart(HWND status, int part) {
    RemoteMemory memory(status, kTextChars * sizeof(wchar_t));
    ::SendMessageW(status, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(memory.at()));
    std::vector<wchar_t> text(kTextChars, L'\0');
    memory.read(text.data(), (kTextChars - 1) * sizeof(wchar_t));
    return text.data();
}

// A row's column text and its icon, by LVM_GETITEMW in the window's process.
std::wstring Cell(HWND list, int row, int column, int* image) {
    RemoteMemory memory(list, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_STATE;
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(memory.at()) + sizeof(LVITEMW));
    item.cchTextMax = kTextChars;
    memory.write(&item, sizeof item);
    ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory.at()));
    memory.read(&item, sizeof item);
    // The verdict's icon is the row's state image (index n: the list's image n - 1).
    if (image != nullptr) *image = static_cast<int>((item.state & LVIS_STATEIMAGEMASK) >> 12) - 1;
    std::vector<wchar_t> text(kTextChars, L'\0');
    memory.read(text.data(), (kTextChars - 1) * sizeof(wchar_t), sizeof(LVITEMW));
    return text.data();
}

HWND FocusOf(HWND window);

int State(HWND window) {
    Print("title", Utf8(TextOf(window)));
    for (const Named& named : kTexts) Print(named.name, Shown(TextOf(::GetDlgItem(window, named.id))));
    for (const Named& named : kEnabled) {
        Print((std::string("enabled-") + named.name).c_str(), ::IsWindowEnabled(::GetDlgItem(window, named.id)) ? "1" : "0");
    }
    const HWND status = ::GetDlgItem(window, kStatus);
    Print("status", Shown(StatusPart(status, 0)));
    const HWND progress = ::GetDlgItem(window, kProgress);
    Print("progress", std::to_string(::SendMessageW(progress, PBM_GETPOS, 0, 0)) + "/" +
                          std::to_string(::SendMessageW(progress, PBM_GETRANGE, FALSE, 0)));
    Print("role-choice", std::to_string(::SendDlgItemMessageW(window, kRole, CB_GETCURSEL, 0, 0)));
    Print("focus", std::to_string(::GetDlgCtrlID(FocusOf(window))));
    const HWND list = ::GetDlgItem(window, kAreas);
    const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        int image = -1;
        const std::wstring title = Cell(list, row, 0, &image);
        Print("row", std::to_string(image) + "\t" + Shown(title) + "\t" + Shown(Cell(list, row, 1, nullptr)));
    }
    Print("selected", std::to_string(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
    return 0;
}

bool Done(HWND window) {
    return ::IsWindowEnabled(::GetDlgItem(window, IDOK)) && !::IsWindowEnabled(::GetDlgItem(window, 1007));
}

// Waits for `ready`, at most `seconds`; false when the time ran out.
template <class Ready>
bool WaitFor(double seconds, Ready ready) {
    const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (::GetTickCount64() < until) {
        if (ready()) return true;
        ::Sleep(100);
    }
    return false;
}

HWND WaitForWindow(double seconds) {
    HWND window = nullptr;
    WaitFor(seconds, [&window] { return (window = Find()) != nullptr; });
    return window;
}

int Select(HWND window, int row) {
    const HWND list = ::GetDlgItem(window, kAreas);
    RemoteMemory memory(list, sizeof(LVITEMW));
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    memory.write(&item, sizeof item);
    return ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(memory.at())) ? 0 : 1;
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    return ::GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr ? info.hwndFocus : window;
}

// The character Alt and a letter give, as the dialog's loop takes mnemonics.
int Mnemonic(HWND window, wchar_t letter) {
    ::PostMessageW(FocusOf(window), WM_SYSCHAR, letter, 1 | (1 << 29));
    return 0;
}

int Key(HWND window, WPARAM key) {
    const HWND focus = FocusOf(window);
    ::PostMessageW(focus, WM_KEYDOWN, key, 1);
    ::PostMessageW(focus, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
    return 0;
}

int Save(const wchar_t* title, const wchar_t* path) {
    HWND dialog = nullptr;
    if (!WaitFor(20, [&] { return (dialog = ::FindWindowW(L"#32770", title)) != nullptr; })) {
        std::fprintf(stderr, "window-probe: no dialog \"%ls\"\n", title);
        return 1;
    }
    // The dialog is found as soon as it is made, before its initialisation
    // puts the default name into the file name box; a name set earlier is
    // overwritten there, and the window then saves under the default name.
    // It shows itself once that is done.
    if (!WaitFor(20, [&] { return ::IsWindowVisible(dialog) != FALSE; })) {
        std::fprintf(stderr, "window-probe: the dialog \"%ls\" never showed\n", title);
        return 1;
    }
    // The file name box: edt1 in the old style, cmb13 in the Explorer style.
    bool named = false;
    for (const int id : {0x47c, 0x480}) {
        const HWND box = ::GetDlgItem(dialog, id);
        if (box == nullptr) continue;
        ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path));
        named = named || TextOf(box) == path;
    }
    if (!named) {
        std::fprintf(stderr, "window-probe: the dialog \"%ls\" does not hold the name %ls\n", title, path);
        return 1;
    }
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    return WaitFor(20, [&] { return !::IsWindow(dialog); }) ? 0 : 1;
}

int Clipboard() {
    if (!::OpenClipboard(nullptr)) return 1;
    const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    std::wstring text;
    if (data != nullptr) {
        text = static_cast<const wchar_t*>(::GlobalLock(data));
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    Print("clipboard", Shown(text));
    return data != nullptr ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring command = argv[1];
    if (command == L"clipboard") return Clipboard();
    if (command == L"save" && argc == 4) return Save(argv[2], argv[3]);
    const HWND window = WaitForWindow(60);
    if (window == nullptr) {
        std::fprintf(stderr, "window-probe: no window titled \"%ls\"\n", kTitle);
        return 1;
    }
    if (command == L"state") return State(window);
    if (command == L"wait-done" && argc == 3) {
        const bool done = WaitFor(std::wcstod(argv[2], nullptr), [window] { return Done(window); });
        State(window);
        return done ? 0 : 1;
    }
    if (command == L"wait-step" && argc == 4) {
        const std::wstring wanted = argv[2];
        return WaitFor(std::wcstod(argv[3], nullptr),
                       [&] { return TextOf(::GetDlgItem(window, kStep)).find(wanted) != std::wstring::npos; })
                   ? 0
                   : 1;
    }
    if (command == L"select" && argc == 3) return Select(window, _wtoi(argv[2]));
    if (command == L"click" && argc == 3) {
        const int id = _wtoi(argv[2]);
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
        return 0;
    }
    if (command == L"key-and-wait" && argc == 4) {
        // Timed in this one process, so that starting programs under load is not counted.
        const ULONGLONG asked = ::GetTickCount64();
        Key(window, static_cast<WPARAM>(_wtoi(argv[2])));
        const bool done = WaitFor(std::wcstod(argv[3], nullptr), [window] { return Done(window); });
        Print("elapsed", std::to_string(::GetTickCount64() - asked));
        State(window);
        return done ? 0 : 1;
    }
    if (command == L"mnemonic" && argc == 3) return Mnemonic(window, argv[2][0]);
    if (command == L"key" && argc == 3) return Key(window, static_cast<WPARAM>(_wtoi(argv[2])));
    if (command == L"set" && argc == 4) {
        const int id = _wtoi(argv[2]);
        if (id == kRole) return ::SendDlgItemMessageW(window, id, CB_SETCURSEL, _wtoi(argv[3]), 0) >= 0 ? 0 : 1;
        return ::SetDlgItemTextW(window, id, argv[3]) ? 0 : 1;
    }
    if (command == L"rect") {
        RECT rect = {};
        ::GetClientRect(window, &rect);
        POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
        ::MapWindowPoints(window, nullptr, corners, 2);
        std::printf("%ld %ld %ld %ld\n", corners[0].x, corners[0].y, corners[1].x, corners[1].y);
        return 0;
    }
    if (command == L"close") return ::PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    return 2;
}
