/*
 * Turns hexadecimal and base64 text into fixed-size byte arrays and back, using libsodium's
 * codecs. Parsing first trims blanks and line ends at both ends and checks the exact length. It
 * then requires the decoder to consume every remaining character and produce exactly the expected
 * number of bytes, so any partial or oversized input gives nothing. Encoding sizes a buffer for
 * the codec's output including its terminating NUL, then drops that NUL.
 */
#include "webupdate/authenticity/key_text.h"

#include <sodium.h>

namespace spisotek::webupdate::authenticity {

namespace {

// Returns an empty view when the text is nothing but blanks. Otherwise it cuts from the first to
// the last non-blank, e.g. "  ab\n" gives first 2, last 3, so substr(2, 2) is "ab".
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> ParseHex(std::string_view text) {
    text = Trimmed(text);
    // N bytes need exactly 2 * N digits, e.g. 64 for a 32-byte key, so any other length is refused
    // before decoding.
    if (text.size() != 2 * N) {
        return std::nullopt;
    }
    std::array<std::uint8_t, N> bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    // With no ignore set, the decoder stops at the first non-hex character; checking that `end`
    // reached the text's end rejects such a stop, and `length != N` rejects a short result.
    if (sodium_hex2bin(bytes.data(), N, text.data(), text.size(), nullptr, &length, &end) != 0 ||
        length != N || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<PublicKey> ParsePublicKey(std::string_view text) {
    return ParseHex<kPublicKeySize>(text);
}

std::optional<Sha256> ParseSha256(std::string_view text) {
    return ParseHex<kSha256Size>(text);
}

std::optional<Signature> ParseSignature(std::string_view text) {
    text = Trimmed(text);
    // Padded base64 of 64 bytes is always 88 characters: a cheap and exact
    // gate before the decoder, which would accept inner blanks when asked.
    constexpr std::size_t kEncodedSize = 88;
    if (text.size() != kEncodedSize) {
        return std::nullopt;
    }
    Signature bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    // The `end` check refuses trailing characters the decoder left unread, and the length check
    // refuses padding that decodes to fewer than 64 bytes.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != kSignatureSize || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return bytes;
}

std::string HexText(const std::uint8_t* bytes, std::size_t size) {
    // sodium_bin2hex writes 2 * size digits plus a NUL, so the buffer has one extra byte, which
    // pop_back removes.
    std::string text(2 * size + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, size);
    text.pop_back();
    return text;
}

std::string Base64Text(const std::uint8_t* bytes, std::size_t size) {
    // The encoded length includes the terminating NUL, e.g. 64 bytes need 89 characters; pop_back
    // leaves the 88 of the text.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

}  // namespace spisotek::webupdate::authenticity
