#include "BareWebInquiry.h"

#include <windows.h>
#include <wininet.h>

#include "Owners.h"
#include "UniqueAny.h"

namespace bench {
namespace {

struct InternetHandleTraits {
    using type = HINTERNET;
    static type invalid() { return nullptr; }
    static void close(type h) { ::InternetCloseHandle(h); }
};
using UniqueInternet = UniqueAny<InternetHandleTraits>;

constexpr DWORD kOpenFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
constexpr DWORD kChunk = 4096;

UniqueInternet OpenCanonical(HINTERNET root, const std::string& address) {
    char canonical[1024];
    DWORD length = sizeof canonical;
    if (!::InternetCanonicalizeUrlA(address.c_str(), canonical, &length, ICU_BROWSER_MODE)) return UniqueInternet();
    return UniqueInternet(::InternetOpenUrlA(root, canonical, nullptr, 0, kOpenFlags, 0));
}

BareInquiryResult Stream(HINTERNET document, const char* file) {
    BareInquiryResult result;
    UniqueFileHandle out(::CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return result;
    char chunk[kChunk];
    for (;;) {
        DWORD read = 0;
        if (!::InternetReadFile(document, chunk, kChunk, &read)) return result;
        if (read == 0) break;
        DWORD written = 0;
        if (!::WriteFile(out.get(), chunk, read, &written, nullptr) || written != read) return result;
        result.bytes += read;
    }
    result.stored = true;
    return result;
}

}  // namespace

BareInquiryResult BareWebInquiry(const std::string& host, const char* file) {
    UniqueInternet root(::InternetOpenA("AutoUpdateAgent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    DWORD kind = 0;
    if (!root || !::InternetGetConnectedState(&kind, 0)) return BareInquiryResult();
    const std::string base = "http://" + host + ":6002/";
    UniqueInternet probe = OpenCanonical(root.get(), base);
    if (!probe) return BareInquiryResult();
    UniqueInternet document = OpenCanonical(root.get(), base + "keyinfo.xml");
    if (!document) return BareInquiryResult();
    return Stream(document.get(), file);
}

}  // namespace bench
