/*
 * Works out a reply's body size once, then hands the body out in pieces while counting the bytes
 * given. It keeps a pointer to the reply's body, so the reply must outlive the source.
 */
#include "BodySource.h"

#include <algorithm>

#include "WideText.h"

namespace rig {

BodySource::BodySource(const HttpReply& reply) : memory_(&reply.body) {
    if (reply.file.empty()) {
        // The larger wins: 10 bytes with paddedSize -1 give 10, with paddedSize 100 they give 100.
        size_ = std::max(static_cast<long long>(reply.body.size()), reply.paddedSize);
        return;
    }
    // Read for each request, and shared: the file may be rewritten while served.
    file_.reset(::CreateFileW(WideFromUtf8(reply.file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER fileSize = {};
    opened_ = file_ && ::GetFileSizeEx(file_.get(), &fileSize) != 0;
    size_ = opened_ ? fileSize.QuadPart : 0;
}

void BodySource::append(std::string& out) {
    const std::size_t n = static_cast<std::size_t>(std::min<long long>(size_ - given_, kPiece));
    if (n == 0) return;
    const std::size_t start = out.size();
    if (file_) {
        out.resize(start + n);
        DWORD got = 0;
        if (!::ReadFile(file_.get(), &out[start], static_cast<DWORD>(n), &got, nullptr) || got == 0) {
            out.resize(start);
            failed_ = true;  // cut short while served: the peer sees the shortfall
            return;
        }
        // A short read is no failure: only the bytes received count, and the next call continues
        // there.
        out.resize(start + got);
        given_ += got;
        return;
    }
    // With 70000 bytes padded to 100000, the second piece starts at 65536 and takes 4464 from
    // memory, then 30000 spaces.
    const std::size_t fromMemory =
        given_ < static_cast<long long>(memory_->size())
            ? std::min(n, memory_->size() - static_cast<std::size_t>(given_))
            : 0;
    if (fromMemory != 0) out.append(*memory_, static_cast<std::size_t>(given_), fromMemory);
    out.append(n - fromMemory, ' ');
    given_ += static_cast<long long>(n);
}

}  // namespace rig
