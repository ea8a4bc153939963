// The parsers of keys, signatures and sha256 texts over arbitrary bytes: a
// parsed value must print back to a text that parses to the same value, and
// nothing arbitrary may verify under a fixed key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "webupdate/authenticity/authenticity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace spisotek::webupdate::authenticity;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto key = ParsePublicKey(text)) {
        if (ParsePublicKey(HexText(*key)) != key) {
            std::abort();
        }
    }
    if (const auto sha = ParseSha256(text)) {
        if (ParseSha256(HexText(*sha)) != sha) {
            std::abort();
        }
    }
    if (const auto signature = ParseSignature(text)) {
        if (ParseSignature(Base64Text(signature->data(), signature->size())) != signature) {
            std::abort();
        }
    }
    // The input split into a message and a signature text, checked under the
    // RFC 8032 test key: a forgery found here would be a verifier fault.
    static const PublicKey kKey =
        *ParsePublicKey("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const std::size_t split = size / 2;
    if (VerifySignatureText(text.substr(split), text.substr(0, split), kKey) &&
        !text.substr(split).empty()) {
        std::abort();
    }
    return 0;
}
