// The body of one reply, handed out piece by piece: from memory, from
// memory followed by padding, or from a file, so that a large body is never
// held whole.
#pragma once

#include <string>

#include "Owners.h"
#include "rig/HttpServer.h"

namespace rig {

class BodySource {
public:
    explicit BodySource(const HttpReply& reply);

    // False when the reply's file cannot be opened or sized.
    bool opened() const { return opened_; }
    long long size() const { return size_; }
    bool done() const { return failed_ || given_ >= size_; }
    // A file that could not be read to its end.
    bool failed() const { return failed_; }
    // Appends the next piece (at most kPiece bytes) to `out`.
    void append(std::string& out);

    static constexpr std::size_t kPiece = 64 * 1024;

private:
    const std::string* memory_;
    rig::UniqueFileHandle file_;
    long long size_ = 0;
    long long given_ = 0;
    bool opened_ = true;
    bool failed_ = false;
};

}  // namespace rig
