/*
 * Produces the publisher's Ed25519 key material through libsodium. GenerateKeyFile writes a new
 * secret as one hex line to a freshly created 0600 file. LoadSigningKey parses that file back and
 * rederives the public half from the secret's seed. SignatureFileText and Sha256Hex make the
 * published signature and the pins. StagedSignature stages the signature through a ReplacingFile
 * beside the control file, and Serve commits it by rename.
 */
#include "tools/publish/signing.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/error_text.h"
#include "tools/publish/publish_error.h"
#include "webupdate/authenticity/authenticity.h"

namespace spisotek::publish {

namespace authenticity = webupdate::authenticity;

namespace {

// Called at each entry point; sodium_init returns 1 when already started, so only a negative
// result is a failure.
void InitSodium() {
    if (sodium_init() < 0) {
        throw PublishError("the cryptography library cannot start");
    }
}

std::string Reason() {
    return platform::SystemErrorText(errno);
}

// Loops because write may take fewer bytes than asked; an interrupted call is retried, and a
// zero-byte or failed write gives false.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

}  // namespace

std::string GenerateKeyFile(const std::string& path) {
    InitSodium();
    SigningKey key;
    crypto_sign_keypair(key.publicKey.data(), key.secret.data());
    const std::string text = authenticity::HexText(key.secret.data(), key.secret.size()) + "\n";
    sodium_memzero(key.secret.data(), key.secret.size());

    // O_EXCL makes creation fail when the path exists, so no key file is ever overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw PublishError(path + ": cannot create the key file: " + Reason());
    }
    // The mode is set explicitly: a umask never widens it, but be certain of it anyway.
    const bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    const std::string reason = Reason();
    ::close(fd);
    // The partly written file is removed so the path is free for another keygen.
    if (!ok) {
        ::unlink(path.c_str());
        throw PublishError(path + ": cannot write the key file: " + reason);
    }
    return authenticity::HexText(key.publicKey);
}

SigningKey LoadSigningKey(const std::string& path) {
    InitSodium();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        const std::string reason = Reason();
        if (fd >= 0) {
            ::close(fd);
        }
        throw PublishError(path + ": cannot read the key file: " + reason);
    }
    if (!S_ISREG(info.st_mode) || (info.st_mode & 077) != 0) {
        ::close(fd);
        throw PublishError(path +
                           ": the key file must be a file only its owner may read (mode 0600)");
    }
    // A single read of up to 256 bytes; a longer file is cut there and then fails the exact-length
    // check.
    std::string text(256, '\0');
    ssize_t got = 0;
    do {
        got = ::read(fd, text.data(), text.size());
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);

    // Trims the line end GenerateKeyFile wrote; an all-blank file becomes empty and is refused.
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    text.resize(end == std::string::npos ? 0 : end + 1);
    SigningKey key;
    std::size_t length = 0;
    const char* stop = nullptr;
    // Needs exactly twice the secret's size in hex digits, all consumed: stop must reach the end
    // and length must match the secret's size.
    const bool parsed = text.size() == 2 * key.secret.size() &&
                        sodium_hex2bin(key.secret.data(), key.secret.size(), text.data(),
                                       text.size(), nullptr, &length, &stop) == 0 &&
                        length == key.secret.size() && stop == text.data() + text.size();
    sodium_memzero(text.data(), text.size());
    if (!parsed) {
        throw PublishError(path + ": not a key file spisotek-publish keygen wrote");
    }
    // The secret key carries its seed: the public half must be the one the seed gives.
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> check{};
    crypto_sign_ed25519_sk_to_seed(seed.data(), key.secret.data());
    // Rebuilding from the seed fills publicKey and a fresh secret, whose embedded public half is
    // then compared with the one stored in the loaded secret.
    crypto_sign_seed_keypair(key.publicKey.data(), check.data(), seed.data());
    const bool consistent = sodium_memcmp(check.data(), key.secret.data(), key.secret.size()) == 0;
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(check.data(), check.size());
    if (!consistent) {
        throw PublishError(path + ": the key file is damaged");
    }
    return key;
}

std::string SignatureFileText(const SigningKey& key, std::string_view bytes) {
    InitSodium();
    authenticity::Signature signature{};
    // A detached signature covers exactly the given bytes; the signed control file is served on
    // its own.
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         key.secret.data());
    return authenticity::Base64Text(signature.data(), signature.size()) + "\n";
}

std::string Sha256Hex(std::string_view bytes) {
    InitSodium();
    return authenticity::HexText(authenticity::Sha256Of(bytes));
}

StagedSignature::StagedSignature(const std::string& folder, const std::string& controlName,
                                 std::string_view text) {
    // For a controlName of spisotek.inf this is folder + spisotek.inf.sig.
    const std::string served = folder + controlName + kSignatureSuffix;
    webupdate::os::FileSystem& fs = webupdate::os::RealFileSystem::Instance();
    if (auto created = webupdate::os::ReplacingFile::Create(fs, served)) {
        file_.emplace(std::move(*created));
    }
    // The web server reads it whatever the operator's umask.
    if (!file_ || !file_->Write(text) || !fs.SetMode(file_->Path(), 0644) ||
        !file_->CloseForWriter()) {
        // errno is read first so that dropping file_ cannot disturb it.
        const std::string reason = Reason();
        file_.reset();
        throw PublishError(served + ": cannot stage the signature: " + reason);
    }
}

void StagedSignature::Serve() {
    // file_ always holds a value here, since a constructor that could not stage it threw.
    if (!file_->Commit()) {
        throw PublishError(file_->Target() + ": cannot serve the signature: " + Reason());
    }
}

}  // namespace spisotek::publish
