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

using UniqueInternet = UniqueInternetHandle;  // the module's own owner; the calls stay bare

constexpr DWORD kOpenFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
constexpr DWORD kChunk = 4096;

UniqueInternet OpenCanonical(HINTERNET root, const std::string& address, DWORD flags) {
    char canonical[1024];
    DWORD length = sizeof canonical;
    if (!::InternetCanonicalizeUrlA(address.c_str(), canonical, &length, ICU_BROWSER_MODE)) return UniqueInternet();
    return UniqueInternet(::InternetOpenUrlA(root, canonical, nullptr, 0, flags, 0));
}

BareInquiryResult StreamLocked(HINTERNET document, const char* file, DWORD chunkSize) {
    BareInquiryResult result;
    UniqueFileHandle out(::CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return result;
    std::vector<char> chunk(chunkSize);
    for (;;) {
        DWORD read = 0;
        if (!::InternetReadFile(document, chunk.data(), chunkSize, &read)) return result;
        if (read == 0) break;
        DWORD written = 0;
        if (!::WriteFile(out.get(), chunk.data(), read, &written, nullptr) || written != read) return result;
        result.bytes += read;
    }
    result.stored = true;
    return result;
}

// The document as the module stores it: by its full path, taken once, and
// with other processes' inquiries kept out by an exclusive lock on one byte
// far beyond any document's end, held through a handle of its own.
std::string FullPath(const char* file) {
    const DWORD needed = ::GetFullPathNameA(file, 0, nullptr, nullptr);
    if (needed == 0) return file;
    std::string full(needed, '\0');
    const DWORD written = ::GetFullPathNameA(file, needed, &full[0], nullptr);
    if (written == 0 || written >= needed) return file;
    full.resize(written);
    return full;
}

OVERLAPPED LockRegion() {
    OVERLAPPED at = {};
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
}

BareInquiryResult Stream(HINTERNET document, const char* file, DWORD chunkSize) {
    BareInquiryResult result;
    const std::string path = FullPath(file);
    UniqueFileHandle lock(::CreateFileA(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    OVERLAPPED at = LockRegion();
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
    char text[400];
    std::snprintf(text, sizeof text,
                  "InternetOpenA, InternetGetConnectedState, InternetCanonicalizeUrlA and InternetOpenUrlA with the "
                  "module's flags (0x%08lX) for the root and for " TESSARY_KEY_DOCUMENT ", CreateFileA, "
                  "InternetReadFile/WriteFile in %lu-byte chunks, the closes; it neither parses nor reports",
                  kOpenFlags, kChunk);
    return text;
}

BareInquiryResult BareWebInquiry(const std::string& host, const char* file, InquirySteps* steps) {
    StepClock clock(steps);
    UniqueInternet root(::InternetOpenA("AutoUpdateAgent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    clock.mark();
    DWORD kind = 0;
    if (!root || !::InternetGetConnectedState(&kind, 0)) return BareInquiryResult();
    clock.mark();
    const std::string base = "http://" + host + ":" TESSARY_STRINGIZE(TESSARY_VANTORIX_PORT) "/";
    UniqueInternet probe = OpenCanonical(root.get(), base, kOpenFlags);
    clock.mark();
    if (!probe) return BareInquiryResult();
    UniqueInternet document = OpenCanonical(root.get(), base + TESSARY_KEY_DOCUMENT, kOpenFlags);
    clock.mark();
    if (!document) return BareInquiryResult();
    const BareInquiryResult result = Stream(document.get(), file, kChunk);
    clock.mark();
    document.reset();
    probe.reset();
    root.reset();
    clock.mark();
    return result;
}

}  // namespace bench
