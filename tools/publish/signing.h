#pragma once

// The operator's signing key and what it produces: the detached signature clients check over
// the control file's exact bytes, and the sha256 pins of the published files.
//
// The secret key file holds one line of 128 hexadecimal digits (libsodium's Ed25519 secret
// key, which carries its public half) and must be readable by its owner only. Every failure
// throws PublishError.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "webupdate/authenticity/key_text.h"
#include "webupdate/os/replacing_file.h"

namespace spisotek::publish {

inline constexpr const char* kSignatureSuffix = ".sig";

struct SigningKey {
    std::array<std::uint8_t, webupdate::authenticity::kSecretKeySize> secret{};
    webupdate::authenticity::PublicKey publicKey{};
};

// Creates `path` with a new key, mode 0600; an existing file is never overwritten. Gives the
// public key as the clients' configuration takes it (hexadecimal).
std::string GenerateKeyFile(const std::string& path);

// Reads a key file GenerateKeyFile wrote. Refuses a file that others may read, a malformed
// one, and one whose public half does not belong to its secret.
SigningKey LoadSigningKey(const std::string& path);

// The signature file's text: base64 of the signature and a line end.
std::string SignatureFileText(const SigningKey& key, std::string_view bytes);

// Lowercase hexadecimal sha256 of the bytes.
std::string Sha256Hex(std::string_view bytes);

// A signature file staged beside the served control file (the one write-then-rename: a new
// file made exclusively there, put on the disk and readable by the web server) and put in
// service by one rename, so a client never reads a half-written one. Removes the staged file
// unless served.
class StagedSignature {
  public:
    // Stages `text` in `folder` (the control file's folder, ending in '/') for `controlName`.
    StagedSignature(const std::string& folder, const std::string& controlName,
                    std::string_view text);
    StagedSignature(const StagedSignature&) = delete;
    StagedSignature& operator=(const StagedSignature&) = delete;

    void Serve();

  private:
    std::optional<webupdate::os::ReplacingFile> file_;
};

}  // namespace spisotek::publish
