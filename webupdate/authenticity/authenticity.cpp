/*
 * Wraps libsodium for Ed25519 detached-signature checks and for SHA-256 digests of memory or a
 * file, comparing digests against pinned hexadecimal text. The library is initialised once, on
 * first use through SodiumReady. When initialisation fails, verification and matching return
 * false. A file is hashed in 64 KiB reads through the streaming state, so memory use does not grow
 * with the file's size.
 */
#include "webupdate/authenticity/authenticity.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace spisotek::webupdate::authenticity {

namespace {

// The static local runs sodium_init once, in a thread-safe way. The comparison is >= 0 because
// sodium_init returns 1 when the library is already initialised and -1 on failure.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

bool VerifySignature(std::string_view message, const Signature& signature, const PublicKey& key) {
    if (!SodiumReady()) {
        return false;
    }
    // Returns 0 only for a valid signature over exactly these bytes under this key.
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

bool VerifySignatureText(std::string_view message, std::string_view signatureText,
                         const PublicKey& key) {
    // Malformed signature text parses to nothing and gives false without attempting verification.
    const std::optional<Signature> signature = ParseSignature(signatureText);
    return signature && VerifySignature(message, *signature, key);
}

Sha256 Sha256Of(std::string_view bytes) {
    Sha256 digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
    return digest;
}

std::optional<Sha256> FileSha256(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of any program started while the file is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Any other read error closes the file and gives nothing, so a partly read file never
        // yields a digest.
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(got));
    }
    ::close(fd);
    Sha256 digest{};
    crypto_hash_sha256_final(&state, digest.data());
    return digest;
}

bool FileMatchesSha256(const std::string& path, std::string_view expected) {
    if (!SodiumReady()) {
        return false;
    }
    // The pinned text is parsed before the file is opened, so a malformed value fails without any
    // file I/O.
    const std::optional<Sha256> pinned = ParseSha256(expected);
    if (!pinned) {
        return false;
    }
    const std::optional<Sha256> actual = FileSha256(path);
    // sodium_memcmp compares in constant time, and an unreadable file (no digest) never matches.
    return actual && sodium_memcmp(actual->data(), pinned->data(), kSha256Size) == 0;
}

bool BytesMatchSha256(std::string_view bytes, std::string_view expected) {
    if (!SodiumReady()) {
        return false;
    }
    const std::optional<Sha256> pinned = ParseSha256(expected);
    if (!pinned) {
        return false;
    }
    const Sha256 actual = Sha256Of(bytes);
    // This is the same constant-time comparison as for files, over a digest of bytes already in
    // memory.
    return sodium_memcmp(actual.data(), pinned->data(), kSha256Size) == 0;
}

}  // namespace spisotek::webupdate::authenticity
