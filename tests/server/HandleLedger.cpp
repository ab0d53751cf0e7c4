/*
 * Replaces five imports of a module with functions that pass each call on and note the handles it
 * opens or closes. The replacements have the fixed signatures of the Windows functions and cannot
 * carry an object, so they share one global record, which the HandleLedger constructor empties and
 * fills with the original functions. From then on opens add to the sets and totals, closes remove
 * from the sets only, and the accessors return copies. A mutex guards the sets and totals.
 */
#include "HandleLedger.h"

#include <mutex>

namespace testing_support {
namespace {

using InternetOpenAFn = HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using InternetOpenUrlAFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
using InternetCloseHandleFn = BOOL(WINAPI*)(HINTERNET);
using CreateFileAFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);

struct Ledger {
    std::mutex lock;
    std::set<HINTERNET> internet;
    std::set<HANDLE> files;
    int internetOpens = 0;
    int fileOpens = 0;
    // The functions the patches displaced. They are read without the lock, so they must be set
    // before the module makes a call and stay unchanged while it runs.
    InternetOpenAFn openRoot = nullptr;
    InternetOpenUrlAFn openUrl = nullptr;
    InternetCloseHandleFn closeInternet = nullptr;
    CreateFileAFn createFile = nullptr;
    CloseHandleFn closeHandle = nullptr;
};

Ledger ledger;

void NoteInternet(HINTERNET handle) {
    // A failed open returns null; it leaves nothing to close and is not counted.
    if (handle == nullptr) return;
    const std::lock_guard<std::mutex> guard(ledger.lock);
    ledger.internet.insert(handle);
    ++ledger.internetOpens;
}

HINTERNET WINAPI LedgerInternetOpenA(LPCSTR agent, DWORD access, LPCSTR proxy, LPCSTR bypass, DWORD flags) {
    const HINTERNET handle = ledger.openRoot(agent, access, proxy, bypass, flags);
    NoteInternet(handle);
    return handle;
}

HINTERNET WINAPI LedgerInternetOpenUrlA(HINTERNET root, LPCSTR url, LPCSTR headers, DWORD length, DWORD flags,
                                        DWORD_PTR context) {
    const HINTERNET handle = ledger.openUrl(root, url, headers, length, flags, context);
    NoteInternet(handle);
    return handle;
}

BOOL WINAPI LedgerInternetCloseHandle(HINTERNET handle) {
    {
        // Erased before the real close: once closed, the same handle value may be given to another
        // thread's open, and erasing afterwards would strike out that new handle. The lock is
        // dropped before the call goes on.
        const std::lock_guard<std::mutex> guard(ledger.lock);
        ledger.internet.erase(handle);
    }
    return ledger.closeInternet(handle);
}

HANDLE WINAPI LedgerCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD attributes, HANDLE templateFile) {
    const HANDLE handle = ledger.createFile(name, access, share, security, disposition, attributes, templateFile);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not with null.
    if (handle != INVALID_HANDLE_VALUE) {
        const std::lock_guard<std::mutex> guard(ledger.lock);
        ledger.files.insert(handle);
        ++ledger.fileOpens;
    }
    return handle;
}

BOOL WINAPI LedgerCloseHandle(HANDLE handle) {
    {
        const std::lock_guard<std::mutex> guard(ledger.lock);
        // CloseHandle also receives handles that did not come from CreateFileA; erasing a value
        // that is not in the set does nothing.
        ledger.files.erase(handle);
    }
    return ledger.closeHandle(handle);
}

}  // namespace

// The patches are in place before the body stores the originals, so the module must not make these
// calls until the constructor has returned. A new ledger starts the sets and totals afresh.
HandleLedger::HandleLedger(HMODULE module)
    : openRoot_(module, "wininet.dll", "InternetOpenA", reinterpret_cast<const void*>(&LedgerInternetOpenA)),
      openUrl_(module, "wininet.dll", "InternetOpenUrlA", reinterpret_cast<const void*>(&LedgerInternetOpenUrlA)),
      closeInternet_(module, "wininet.dll", "InternetCloseHandle",
                     reinterpret_cast<const void*>(&LedgerInternetCloseHandle)),
      createFile_(module, "kernel32.dll", "CreateFileA", reinterpret_cast<const void*>(&LedgerCreateFileA)),
      closeHandle_(module, "kernel32.dll", "CloseHandle", reinterpret_cast<const void*>(&LedgerCloseHandle)) {
    const std::lock_guard<std::mutex> guard(ledger.lock);
    ledger.internet.clear();
    ledger.files.clear();
    ledger.internetOpens = ledger.fileOpens = 0;
    ledger.openRoot = openRoot_.original<InternetOpenAFn>();
    ledger.openUrl = openUrl_.original<InternetOpenUrlAFn>();
    ledger.closeInternet = closeInternet_.original<InternetCloseHandleFn>();
    ledger.createFile = createFile_.original<CreateFileAFn>();
    ledger.closeHandle = closeHandle_.original<CloseHandleFn>();
}

HandleLedger::~HandleLedger() = default;

// True only if all five imports were patched; with one missing, opens and closes would not
// balance.
bool HandleLedger::applied() const {
    return openRoot_.applied() && openUrl_.applied() && closeInternet_.applied() && createFile_.applied() &&
           closeHandle_.applied();
}

std::set<HINTERNET> HandleLedger::openInternetHandles() const {
    const std::lock_guard<std::mutex> guard(ledger.lock);
    return ledger.internet;
}

std::set<HANDLE> HandleLedger::openFiles() const {
    const std::lock_guard<std::mutex> guard(ledger.lock);
    return ledger.files;
}

int HandleLedger::internetOpens() const {
    const std::lock_guard<std::mutex> guard(ledger.lock);
    return ledger.internetOpens;
}

int HandleLedger::fileOpens() const {
    const std::lock_guard<std::mutex> guard(ledger.lock);
    return ledger.fileOpens;
}

}  // namespace testing_support
