// Text forms of keys, signatures and hashes as operators copy them around:
// public keys and sha256 values as hexadecimal digits, signatures as base64.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spisotek::webupdate::authenticity {

inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSecretKeySize = 64;
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kSha256Size = 32;

using PublicKey = std::array<std::uint8_t, kPublicKeySize>;
using Signature = std::array<std::uint8_t, kSignatureSize>;
using Sha256 = std::array<std::uint8_t, kSha256Size>;

// Exactly 2 * N hexadecimal digits (either case) after trimming blanks and line
// ends at both ends; anything else, inner blanks included, gives nothing.
std::optional<PublicKey> ParsePublicKey(std::string_view text);
std::optional<Sha256> ParseSha256(std::string_view text);

// Standard padded base64 of exactly 64 bytes, blanks and line ends allowed
// only at both ends (the ".sig" file as written, with or without its line end).
std::optional<Signature> ParseSignature(std::string_view text);

// Lowercase hexadecimal and standard padded base64 of the given bytes.
std::string HexText(const std::uint8_t* bytes, std::size_t size);
std::string Base64Text(const std::uint8_t* bytes, std::size_t size);

template <std::size_t N>
std::string HexText(const std::array<std::uint8_t, N>& bytes) {
    return HexText(bytes.data(), N);
}

}  // namespace spisotek::webupdate::authenticity
