#include "FileHash.h"

#include <windows.h>
#include <bcrypt.h>

#include "Encoding.h"
#include "HashOwner.h"
#include "Owners.h"

namespace diag {
namespace {

// The algorithm and the hash, each closed with its owner (the hash first).
struct Sha256 {
    rig::UniqueAlgorithm algorithm;
    rig::UniqueHash hash;
    Sha256() {
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            algorithm.reset();
            return;
        }
        if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0))) hash.reset();
    }
};

}  // namespace

std::string FileSha256(const std::string& path) {
    const rig::UniqueFileHandle file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    Sha256 sha;
    if (!file || !sha.hash) return {};
    unsigned char chunk[65536];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
        if (!BCRYPT_SUCCESS(::BCryptHashData(sha.hash.get(), chunk, read, 0))) return {};
    }
    unsigned char digest[32] = {};
    if (!BCRYPT_SUCCESS(::BCryptFinishHash(sha.hash.get(), digest, sizeof digest, 0))) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace diag
