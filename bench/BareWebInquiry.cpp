/*
 * Fetches one document over HTTP with plain WinINet calls and writes it to a file, timing the
 * steps when asked. BareWebInquiry opens the root handle, tests the connection, opens the base
 * address and then the document; Stream takes the lock and StreamLocked copies the chunks. The
 * clock marks must come in the order of kStepNames, since StepClock only counts forward. A failed
 * open gives an empty result, while a failure during the copy keeps the bytes counted so far.
 */
#include "BareWebInquiry.h"

#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <string>
#include <vector>

#include "InternetOwner.h"
#include "Owners.h"
#include "Timing.h"
#include "tessary.h"

namespace bench {
namespace {

using UniqueInternet = rig::UniqueInternetHandle;  // the module's own owner; the calls stay bare

constexpr DWORD kOpenFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
constexpr DWORD kChunk = 4096;

// An address whose canonical form does not fit 1024 bytes gives an empty owner, just as a failed
// open does, so callers have one thing to test.
UniqueInternet OpenCanonical(HINTERNET root, const std::string& address, DWORD flags) {
    char canonical[1024];
    DWORD length = sizeof canonical;
    if (!::InternetCanonicalizeUrlA(address.c_str(), canonical, &length, ICU_BROWSER_MODE)) return UniqueInternet();
    return UniqueInternet(::InternetOpenUrlA(root, canonical, nullptr, 0, flags, 0));
}

// The file as the module opens it: a link as itself, emptied only when it is
// a plain file of one name.
rig::UniqueFileHandle EmptiedFile(const wchar_t* file) {
    // OPEN_ALWAYS leaves an existing file's content alone, where CREATE_ALWAYS would cut it before
    // the checks below had run.
    rig::UniqueFileHandle out(::CreateFileW(file, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    // SetEndOfFile must stay last: the || chain reaches it only after the other tests have passed.
    // A newly opened handle stands at offset 0, so the call cuts the file to nothing. A file with
    // a second hard link has a count of 2 and keeps its content.
    if (!out || !::GetFileInformationByHandle(out.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || information.nNumberOfLinks != 1 ||
        !::SetEndOfFile(out.get()))
        return rig::UniqueFileHandle();
    return out;
}

// No more than the module stores: beyond that the answer is not stored whole.
BareInquiryResult StreamLocked(HINTERNET document, const wchar_t* file, DWORD chunkSize) {
    BareInquiryResult result;
    const rig::UniqueFileHandle out = EmptiedFile(file);
    if (!out) return result;
    std::vector<char> chunk(chunkSize);
    for (;;) {
        DWORD read = 0;
        if (!::InternetReadFile(document, chunk.data(), chunkSize, &read)) return result;
        // A successful read of zero bytes is how WinINet signals the end of the document.
        if (read == 0) break;
        // The bytes stored never pass the limit, so the subtraction cannot wrap. With a limit of
        // 10000 and full 4096-byte chunks, the third has room for 1808: those are written, and the
        // function returns with stored still false. A document of exactly 10000 bytes ends on the
        // zero read instead and counts as stored.
        const DWORD room = static_cast<DWORD>(TESSARY_LARGEST_KEY_DOCUMENT - result.bytes);
        const DWORD kept = read < room ? read : room;
        DWORD written = 0;
        if (!::WriteFile(out.get(), chunk.data(), kept, &written, nullptr) || written != kept) return result;
        result.bytes += kept;
        if (kept != read) return result;
    }
    result.stored = true;
    return result;
}

// The document as the module stores it: by its full path in wide
// characters, taken once, and with other processes' inquiries kept out by an
// exclusive lock on one byte far beyond any document's end, held through a
// handle of its own.
std::wstring FullPath(const wchar_t* file) {
    // Without a buffer the call returns the size including the terminator; with enough room it
    // returns the length without it, hence the resize below. If either call fails, the name is
    // used as given.
    const DWORD needed = ::GetFullPathNameW(file, 0, nullptr, nullptr);
    if (needed == 0) return file;
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(file, needed, &full[0], nullptr);
    if (written == 0 || written >= needed) return file;
    full.resize(written);
    return full;
}

OVERLAPPED LockRegion() {
    OVERLAPPED at = {};
    // The low half stays 0, so the locked byte is at 0x7FFFFFFF00000000. Windows allows a lock
    // past the end of a file, and it does not make the file grow.
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
}

BareInquiryResult Stream(HINTERNET document, const wchar_t* file, DWORD chunkSize) {
    BareInquiryResult result;
    const std::wstring path = FullPath(file);
    rig::UniqueFileHandle lock(::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    OVERLAPPED at = LockRegion();
    // Without LOCKFILE_FAIL_IMMEDIATELY this waits until another holder lets go. The lock bars
    // other handles from that one byte only, so StreamLocked can write through its own handle. If
    // the lock cannot be had, the copy goes ahead without it.
    const bool locked = lock && ::LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
    result = StreamLocked(document, path.c_str(), chunkSize);
    if (locked) {
        at = LockRegion();
        ::UnlockFileEx(lock.get(), 0, 1, 0, &at);
    }
    return result;
}

// Adds the time since the last mark to the next step; nothing without steps.
class StepClock {
public:
    explicit StepClock(InquirySteps* steps) : steps_(steps), last_(steps ? NowSeconds() : 0) {}
    void mark() {
        if (steps_ == nullptr) return;
        const double now = NowSeconds();
        // The index is not checked, so a clock may be marked at most kStepCount times.
        steps_->seconds[next_++] += now - last_;
        last_ = now;
    }

private:
    InquirySteps* steps_;
    double last_;
    int next_ = 0;
};

}  // namespace

const char* const kStepNames[kStepCount] = {"InternetOpenA", "InternetGetConnectedState", "root address opened",
                                            "document opened", "document stored", "handles closed"};

std::string BareWebInquiryAbout() {
    char text[600];
    std::snprintf(text, sizeof text,
                  "InternetOpenA, InternetGetConnectedState, InternetCanonicalizeUrlA and InternetOpenUrlA with the "
                  "module's flags (0x%08lX) for the root and for " TESSARY_KEY_DOCUMENT ", GetFullPathNameW, "
                  "CreateFileW with the link check before SetEndOfFile, InternetReadFile/WriteFile in %lu-byte "
                  "chunks up to %lu bytes, the closes; it neither parses nor reports",
                  kOpenFlags, kChunk, static_cast<unsigned long>(TESSARY_LARGEST_KEY_DOCUMENT));
    return text;
}

BareInquiryResult BareWebInquiry(const std::string& host, const wchar_t* file, InquirySteps* steps) {
    StepClock clock(steps);
    UniqueInternet root(::InternetOpenA("AutoUpdateAgent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    clock.mark();
    DWORD kind = 0;
    // A failed connection test returns before its mark, so its time is not added; the opens are
    // marked before they are tested, so theirs is.
    if (!root || !::InternetGetConnectedState(&kind, 0)) return BareInquiryResult();
    clock.mark();
    const std::string base = "http://" + host + ":" TESSARY_STRINGIZE(TESSARY_VANTORIX_PORT) "/";
    UniqueInternet probe = OpenCanonical(root.get(), base, kOpenFlags);
    clock.mark();
    // The base address has to open before the document is asked for, but nothing is read from it.
    if (!probe) return BareInquiryResult();
    UniqueInternet document = OpenCanonical(root.get(), base + TESSARY_KEY_DOCUMENT, kOpenFlags);
    clock.mark();
    if (!document) return BareInquiryResult();
    const BareInquiryResult result = Stream(document.get(), file, kChunk);
    clock.mark();
    // Closed by hand, innermost first, so that the closes fall before the last mark; left to the
    // destructors they would go untimed.
    document.reset();
    probe.reset();
    root.reset();
    clock.mark();
    return result;
}

}  // namespace bench
