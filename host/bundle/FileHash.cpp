#include "FileHash.h"

#include <windows.h>
#include <bcrypt.h>

#include "Encoding.h"
#include "Owners.h"

namespace diag {
namespace {

// The algorithm and the hash, each closed with its owner.
struct Sha256 {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    Sha256() {
        if (BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) hash = nullptr;
        }
    }
    ~Sha256() {
        if (hash != nullptr) ::BCryptDestroyHash(hash);
        if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
};

}  // namespace

std::string FileSha256(const std::string& path) {
    const rig::UniqueFileHandle file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    Sha256 sha;
    if (!file || sha.hash == nullptr) return {};
    unsigned char chunk[65536];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
        if (!BCRYPT_SUCCESS(::BCryptHashData(sha.hash, chunk, read, 0))) return {};
    }
    unsigned char digest[32] = {};
    if (!BCRYPT_SUCCESS(::BCryptFinishHash(sha.hash, digest, sizeof digest, 0))) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace diag
