// Checks that what arrived is what the operator published: an Ed25519
// detached signature over a control file's exact bytes, and the sha256 of a
// downloaded file against the value the control file pins.
//
// Pure functions over bytes and one read-only file; nothing throws. A
// libsodium that cannot initialise makes every check fail, never pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "webupdate/authenticity/key_text.h"

namespace spisotek::webupdate::authenticity {

// Whether `signature` is `key`'s signature over exactly `message`.
bool VerifySignature(std::string_view message, const Signature& signature, const PublicKey& key);

// The signature file's text checked against the control file's bytes: a
// malformed signature fails like a wrong one.
bool VerifySignatureText(std::string_view message, std::string_view signatureText,
                         const PublicKey& key);

Sha256 Sha256Of(std::string_view bytes);

// The sha256 of the file's bytes; nothing when it cannot be opened or read.
std::optional<Sha256> FileSha256(const std::string& path);

// Whether the file's bytes hash to the hexadecimal `expected`; a malformed
// `expected` or an unreadable file never matches.
bool FileMatchesSha256(const std::string& path, std::string_view expected);
// The same for bytes held in memory.
bool BytesMatchSha256(std::string_view bytes, std::string_view expected);

}  // namespace spisotek::webupdate::authenticity
