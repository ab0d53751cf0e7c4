#include "DiagnosticsWindow.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Encoding.h"
#include "Files.h"
#include "HtmlPage.h"
#include "ModuleContract.h"
#include "OutputFiles.h"
#include "Redaction.h"
#include "RunWorker.h"
#include "SupportBundle.h"
#include "WholeFile.h"
#include "WindowIds.h"
#include "WindowView.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace diag {
namespace {

// The texts the template cannot hold (outside its code page), by control.
struct ControlText {
    int id;
    const wchar_t* text;
};
constexpr ControlText kControlTexts[] = {
    {IDC_SAVE, L"&Save report\u2026"},
    {IDC_BUNDLE, L"Support &bundle\u2026"},
};

// The role choices, as --role names them.
constexpr const char* kRoles[] = {"auto", "client", "server", "local"};

// The verdicts' icons, in the image list's order (Verdict's).
constexpr int kVerdictIcons[] = {IDI_VERDICT_OK, IDI_VERDICT_NOT_APPLICABLE, IDI_VERDICT_WARNING, IDI_VERDICT_FAILURE};

// The list's columns: title, width in dialog units.
struct Column {
    const wchar_t* title;
    int width;
};
constexpr Column kColumns[] = {{L"Area", 110}, {L"Reason", 285}};

// A save dialog's choices.
struct SaveChoice {
    const wchar_t* title;
    const wchar_t* filter;
    const wchar_t* extension;
    const wchar_t* name;
};
constexpr SaveChoice kReportChoice = {L"Save report", L"HTML report (*.html)\0*.html\0All files (*.*)\0*.*\0", L"html",
                                      L"tessary-report.html"};
constexpr SaveChoice kBundleChoice = {L"Save support bundle", L"ZIP archive (*.zip)\0*.zip\0All files (*.*)\0*.*\0",
                                      L"zip", L"tessary-bundle.zip"};

std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8); }

// Edit controls break lines at CR LF.
std::wstring WithCrLf(const std::string& utf8) {
    std::wstring text;
    for (const wchar_t c : Wide(utf8)) {
        if (c == L'\n') text += L'\r';
        text += c;
    }
    return text;
}

std::string ControlTextOf(HWND control) {
    const int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return Utf8FromWide(text);
}

// The image list of the verdicts' icons at the window's small-icon size.
class VerdictImages {
public:
    VerdictImages() = default;
    ~VerdictImages() { reset(); }
    VerdictImages(const VerdictImages&) = delete;
    VerdictImages& operator=(const VerdictImages&) = delete;

    HIMAGELIST make(HINSTANCE instance, int size) {
        reset();
        list_ = ::ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 4, 0);
        for (const int id : kVerdictIcons) {
            const auto icon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
            ::ImageList_AddIcon(list_, icon);
            ::DestroyIcon(icon);
        }
        return list_;
    }

private:
    void reset() {
        if (list_ != nullptr) ::ImageList_Destroy(list_);
        list_ = nullptr;
    }
    HIMAGELIST list_ = nullptr;
};

class Window {
public:
    // The window's texts as they leave it (redacted with --redact).
    struct Shower {
        const Window* window;
        std::string operator()(const std::string& text) const { return window->shown(text); }
    };

    Window(const TessaryLibrary& library, const Options& options) : library_(library), options_(options) {}

    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    bool leftRunning() const { return leftRunning_; }

private:
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void initialise();
    void command(int id);
    void startRun();
    void stepBegun(std::size_t index, std::size_t count);
    void runDone();
    void showRows();
    void showSelected();
    void setRunning(bool running);
    void setStatus(const std::string& text);
    void tell(const std::string& text);
    void sizeIcons();
    void close();
    std::string shown(const std::string& text) const;
    std::optional<std::string> askFile(const SaveChoice& choice);
    void saveReport();
    void copyText();
    void saveBundle();
    HWND item(int id) const { return ::GetDlgItem(dialog_, id); }
    int dialogUnits(int x) const;

    const TessaryLibrary& library_;
    Options options_;
    HWND dialog_ = nullptr;
    std::unique_ptr<RunWorker> worker_;
    std::optional<DoctorRun> last_;
    std::optional<Redaction> redaction_;  // with --redact, the last run's tags
    WindowView view_;
    VerdictImages images_;
    std::string prefilledServer_;
    bool leftRunning_ = false;
    bool abandoned_ = false;  // a run's inquiry is still inside the module
};

INT_PTR CALLBACK Window::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The window's owner travels as the dialog's parameter and its user data.
        auto* window = reinterpret_cast<Window*>(lParam);  // NOLINT(performance-no-int-to-ptr)
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        window->dialog_ = dialog;
        window->initialise();
        return TRUE;
    }
    auto* window = reinterpret_cast<Window*>(::GetWindowLongPtrW(dialog, DWLP_USER));  // NOLINT(performance-no-int-to-ptr)
    return window == nullptr ? FALSE : window->handle(message, wParam, lParam);
}

INT_PTR Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            command(LOWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);  // NOLINT(performance-no-int-to-ptr)
            if (header->idFrom == IDC_AREAS && header->code == LVN_ITEMCHANGED) showSelected();
            return TRUE;
        }
        case kRunStep:
            stepBegun(wParam, static_cast<std::size_t>(lParam));
            return TRUE;
        case kRunDone:
            runDone();
            return TRUE;
        case WM_DPICHANGED:
            sizeIcons();
            return FALSE;  // the system scales the dialog itself
        case WM_CLOSE:
            close();
            return TRUE;
        default:
            return FALSE;
    }
}

int Window::dialogUnits(int x) const {
    RECT rect = {0, 0, x, 0};
    ::MapDialogRect(dialog_, &rect);
    return rect.right;
}

void Window::initialise() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    ::SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(::LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM))));
    ::SendMessageW(dialog_, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                                         ::GetSystemMetrics(SM_CXSMICON),
                                                         ::GetSystemMetrics(SM_CYSMICON), 0)));
    for (const ControlText& text : kControlTexts) ::SetDlgItemTextW(dialog_, text.id, text.text);
    // The server the doctor asks: --server, else the one KHX_HOST names.
    const std::optional<AnsiText> khxHost = HostVariable();
    prefilledServer_ = !options_.serverHost.empty() ? options_.serverHost
                       : khxHost                   ? khxHost->utf8()
                                                   : std::string();
    ::SetDlgItemTextW(dialog_, IDC_SERVER, Wide(prefilledServer_).c_str());
    for (const char* role : kRoles) {
        ::SendDlgItemMessageW(dialog_, IDC_ROLE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(role).c_str()));
    }
    for (std::size_t i = 0; i < std::size(kRoles); ++i) {
        if (options_.role == kRoles[i]) ::SendDlgItemMessageW(dialog_, IDC_ROLE, CB_SETCURSEL, i, 0);
    }
    HWND list = item(IDC_AREAS);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(kColumns[i].title);
        column.cx = dialogUnits(kColumns[i].width);
        ListView_InsertColumn(list, static_cast<int>(i), &column);
    }
    sizeIcons();
    worker_ = std::make_unique<RunWorker>(library_, dialog_);
    startRun();
}

// The window's DPI: its monitor's (Windows 10 and later), else the system's.
UINT DpiOf(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    const auto dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = dpiForWindow != nullptr ? dpiForWindow(window) : 0;
    if (dpi != 0) return dpi;
    HDC screen = ::GetDC(nullptr);
    const int system = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return system > 0 ? static_cast<UINT>(system) : 96;
}

void Window::sizeIcons() {
    // The small icon's size at that DPI: 16 pixels at 96.
    const int size = ::MulDiv(16, static_cast<int>(DpiOf(dialog_)), 96);
    // As state images: the list draws them as they are, where it would blend
    // a selected row's own image with the highlight (a red cross gone purple).
    ListView_SetImageList(item(IDC_AREAS), images_.make(::GetModuleHandleW(nullptr), size), LVSIL_STATE);
}

void Window::command(int id) {
    switch (id) {
        case IDOK:  // Enter
            if (!worker_->running()) startRun();
            break;
        case IDCANCEL:  // Esc: ends the run, else the window
            if (worker_->running()) {
                command(IDC_CANCEL_RUN);
            } else {
                close();
            }
            break;
        case IDC_CANCEL_RUN:
            worker_->cancel();
            ::EnableWindow(item(IDC_CANCEL_RUN), FALSE);
            ::SetDlgItemTextW(dialog_, IDC_STEP, L"Cancelling: the run stops after this step");
            break;
        case IDC_SAVE:
            saveReport();
            break;
        case IDC_COPY:
            copyText();
            break;
        case IDC_BUNDLE:
            saveBundle();
            break;
        case IDC_CLOSE:
            close();
            break;
        default:
            break;
    }
}

void Window::close() {
    // A run still going ends with the process; its inquiry may be inside the module.
    leftRunning_ = abandoned_ || worker_->running();
    if (worker_->running()) worker_->cancel();
    ::EndDialog(dialog_, 0);
}

void Window::startRun() {
    Options options = options_;
    const std::string server = ControlTextOf(item(IDC_SERVER));
    if (server != prefilledServer_) {
        options.serverHost = server;
        options.serverFromEnvironment = server.empty();
    }
    const LRESULT role = ::SendDlgItemMessageW(dialog_, IDC_ROLE, CB_GETCURSEL, 0, 0);
    if (role >= 0 && static_cast<std::size_t>(role) < std::size(kRoles)) options.role = kRoles[role];
    ListView_DeleteAllItems(item(IDC_AREAS));
    view_ = {};
    last_.reset();
    redaction_.reset();
    showSelected();
    ::SetDlgItemTextW(dialog_, IDC_ROLE_TEXT, L"");
    setStatus("The doctor is running");
    setRunning(true);
    worker_->start(options);
}

void Window::setRunning(bool running) {
    ::EnableWindow(item(IDC_CANCEL_RUN), running);
    for (const int id : {IDOK, IDC_SAVE, IDC_COPY, IDC_BUNDLE, IDC_SERVER, IDC_ROLE}) {
        ::EnableWindow(item(id), !running && (last_ || id == IDOK || id == IDC_SERVER || id == IDC_ROLE));
    }
    if (!running) ::SetFocus(item(IDC_AREAS));
}

void Window::stepBegun(std::size_t index, std::size_t count) {
    ::SendDlgItemMessageW(dialog_, IDC_PROGRESS, PBM_SETRANGE32, 0, static_cast<LPARAM>(count));
    ::SendDlgItemMessageW(dialog_, IDC_PROGRESS, PBM_SETPOS, index, 0);
    if (index >= count || index >= options_.steps.size()) return;
    if (::IsWindowEnabled(item(IDC_CANCEL_RUN)) == FALSE) return;  // Cancelling says so
    const std::string step = "Checking " + std::string(StepName(options_.steps[index])) + " (step " +
                             std::to_string(index + 1) + " of " + std::to_string(count) + ")";
    ::SetDlgItemTextW(dialog_, IDC_STEP, Wide(step).c_str());
}

void Window::runDone() {
    DoctorRun done = worker_->take();
    abandoned_ = abandoned_ || !done.finished;
    if (!done.problem.empty()) {
        ::SetDlgItemTextW(dialog_, IDC_STEP, L"The doctor did not run");
        setStatus(done.problem);
        setRunning(false);
        return;
    }
    if (done.stopped) {
        ::SetDlgItemTextW(dialog_, IDC_STEP, L"Cancelled: the run stopped before its end");
        setStatus("Cancelled: no verdicts");
        setRunning(false);
        return;
    }
    last_ = std::move(done);
    // With --redact the run is redacted once, before anything shows it.
    if (options_.redact) {
        redaction_.emplace(last_->run);
        (*redaction_)(last_->run, options_.ignored);
    }
    view_ = ViewOf(last_->run);
    ::SetDlgItemTextW(dialog_, IDC_STEP, L"Done");
    ::SetDlgItemTextW(dialog_, IDC_ROLE_TEXT, Wide("Doctor: " + view_.role).c_str());
    setStatus(view_.summary);
    showRows();
    setRunning(false);
}

void Window::showRows() {
    HWND list = item(IDC_AREAS);
    for (std::size_t i = 0; i < view_.rows.size(); ++i) {
        const AreaRow& row = view_.rows[i];
        const std::wstring title = Wide(row.title);
        const std::wstring reason = Wide(row.reason);
        LVITEMW entry = {};
        entry.mask = LVIF_TEXT | LVIF_STATE;
        entry.iItem = static_cast<int>(i);
        entry.pszText = const_cast<wchar_t*>(title.c_str());
        // State image n is the list's image n - 1.
        entry.state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(row.verdict) + 1);
        entry.stateMask = LVIS_STATEIMAGEMASK;
        ListView_InsertItem(list, &entry);
        ListView_SetItemText(list, static_cast<int>(i), 1, const_cast<wchar_t*>(reason.c_str()));
    }
    // The first area that failed, else the first with a warning, else the first.
    int selected = 0;
    for (const Verdict wanted : {Verdict::Warning, Verdict::Failure}) {
        for (std::size_t i = 0; i < view_.rows.size(); ++i) {
            if (view_.rows[i].verdict == wanted) {
                selected = static_cast<int>(i);
                break;
            }
        }
    }
    if (!view_.rows.empty()) ListView_SetItemState(list, selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void Window::showSelected() {
    const int selected = ListView_GetNextItem(item(IDC_AREAS), -1, LVNI_SELECTED);
    if (selected < 0 || static_cast<std::size_t>(selected) >= view_.rows.size()) {
        ::SetDlgItemTextW(dialog_, IDC_DETAILS, L"");
        ::SetDlgItemTextW(dialog_, IDC_FIX, L"");
        return;
    }
    const AreaRow& row = view_.rows[static_cast<std::size_t>(selected)];
    ::SetDlgItemTextW(dialog_, IDC_DETAILS, WithCrLf(row.details).c_str());
    ::SetDlgItemTextW(dialog_, IDC_FIX, WithCrLf(row.fixes.empty() ? "Nothing to do." : row.fixes).c_str());
}

void Window::setStatus(const std::string& text) {
    ::SendDlgItemMessageW(dialog_, IDC_STATUS, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

// What became of a file or the clipboard: on the step's line, which says
// "Done" once the run is over.
void Window::tell(const std::string& text) { ::SetDlgItemTextW(dialog_, IDC_STEP, Wide(text).c_str()); }

std::string Window::shown(const std::string& text) const {
    // What is drawn from the run is redacted already; this is for the
    // module's log and the server's document, foreign texts.
    if (!options_.redact || !redaction_) return text;
    return redaction_->text(text);
}

std::optional<std::string> Window::askFile(const SaveChoice& choice) {
    std::wstring file(32768, L'\0');
    wcscpy_s(file.data(), file.size(), choice.name);
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = dialog_;
    dialog.lpstrFilter = choice.filter;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = choice.title;
    dialog.lpstrDefExt = choice.extension;
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
    file.resize(wcslen(file.c_str()));
    return Utf8FromWide(file);
}

void Window::saveReport() {
    if (!last_) return;
    const std::optional<std::string> path = askFile(kReportChoice);
    if (!path) return;
    const std::string problem = WriteWhole(*path, HtmlPage(last_->run), *path);
    tell(problem.empty() ? "The report is written to " + FullPath(*path) : problem);
}

void Window::copyText() {
    if (!last_ || !::OpenClipboard(dialog_)) return;
    const std::wstring text = WithCrLf(CopiedText(last_->run));
    ::EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool copied = false;
    if (memory != nullptr) {
        void* at = ::GlobalLock(memory);
        std::memcpy(at, text.c_str(), bytes);
        ::GlobalUnlock(memory);
        copied = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        // The clipboard owns the memory only when it took it.
        // cppcheck-suppress doubleFree
        if (!copied) ::GlobalFree(memory);
    }
    ::CloseClipboard();
    tell(copied ? "The doctor's text is copied" : "The text could not be copied");
}

void Window::saveBundle() {
    if (!last_) return;
    const std::optional<std::string> path = askFile(kBundleChoice);
    if (!path) return;
    std::string problem = RefuseKeyDocument("the support bundle", *path, {KeyDocumentPath({})});
    if (problem.empty()) {
        problem = WriteBundle(*path, *path, last_->run, {last_->log, last_->endedAt, last_->duration}, Shower{this});
    }
    tell(problem.empty() ? "The support bundle is written to " + FullPath(*path) : problem);
}

}  // namespace

bool ShowDiagnosticsWindow(const TessaryLibrary& library, const Options& options) {
    Window window(library, options);
    ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_DIAGNOSTICS), nullptr, &Window::Procedure,
                      reinterpret_cast<LPARAM>(&window));
    return !window.leftRunning();
}

}  // namespace diag
