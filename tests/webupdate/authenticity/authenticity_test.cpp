/*
 * Tests the authenticity helpers: hex public keys and base64 signatures read from text, Ed25519
 * detached-signature checks, and SHA-256 of bytes and files. Keys and signatures are made with
 * libsodium directly, so the code under test is checked against an independent signer, while the
 * RFC vector fixes the expected text forms. ParsePublicKey and ParseSignature accept surrounding
 * whitespace but refuse any change inside the text. VerifySignatureText combines reading the
 * signature with checking it. FileSha256 and FileMatchesSha256 are compared with the in-memory
 * Sha256Of over the same bytes.
 */
#include "webupdate/authenticity/authenticity.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "webupdate/test_support.h"

namespace spisotek::webupdate::authenticity {
namespace {

// RFC 8032, Ed25519 test 1 (empty message).
constexpr char kRfcPublicKey[] = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// The 64-byte signature written as 128 hex digits; RfcSignatureText turns it into the base64 form
// the parser takes.
constexpr char kRfcSignatureHex[] =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
    "b46bd25bf5f0595bbe24655141438e7a100b";

// A fresh libsodium key pair; the secret half stays in the test to make signatures that the code
// under test only verifies.
struct KeyPair {
    PublicKey publicKey{};
    std::array<std::uint8_t, kSecretKeySize> secretKey{};
};

KeyPair NewKeyPair() {
    // sodium_init returns a negative value only on failure, which fails the test, but EXPECT does
    // not stop it, so the key pair call still runs.
    EXPECT_GE(sodium_init(), 0);
    KeyPair pair;
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

std::string SignatureText(const KeyPair& pair, const std::string& message) {
    Signature signature{};
    // A detached signature holds only the signature bytes, not the message; the length pointer may
    // be null because the size is fixed.
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         pair.secretKey.data());
    return Base64Text(signature.data(), signature.size());
}

std::string RfcSignatureText() {
    std::vector<std::uint8_t> bytes(kSignatureSize);
    // sizeof minus one leaves out the terminating NUL, so only the hex digits are decoded.
    sodium_hex2bin(bytes.data(), bytes.size(), kRfcSignatureHex, sizeof kRfcSignatureHex - 1,
                   nullptr, nullptr, nullptr);
    return Base64Text(bytes.data(), bytes.size());
}

TEST(KeyTextTest, PublicKeyForms) {
    const std::string key = kRfcPublicKey;
    struct Case {
        std::string text;
        bool valid;
    };
    // Outer whitespace is trimmed and upper-case hex is accepted; 63 or 65 digits, non-hex digits,
    // an inner space or separator, and empty or all-blank text are refused.
    const Case cases[] = {
        {key, true},
        {" " + key + "\r\n", true},
        {"D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A", true},
        {key.substr(0, 63), false},
        {key + "0", false},
        {key.substr(0, 62) + "zz", false},
        {key.substr(0, 32) + " " + key.substr(32), false},
        {key.substr(0, 31) + ":" + key.substr(32), false},
        {"", false},
        {std::string(64, ' '), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParsePublicKey(c.text).has_value(), c.valid) << "'" << c.text << "'";
    }
    // Round trip: the parsed key writes back as the same lower-case hex, so HexText produces lower
    // case.
    EXPECT_EQ(HexText(*ParsePublicKey(key)), key);
}

TEST(KeyTextTest, SignatureForms) {
    const std::string good = RfcSignatureText();
    // 64 bytes in base64 take 22 groups of 4 characters, 88 in all; 64 = 21*3 + 1, so the last
    // group ends in two '=' signs.
    ASSERT_EQ(good.size(), 88u);
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {good, true},
        {good + "\n", true},
        {"\t" + good + "\r\n", true},
        {good.substr(0, 87), false},          // truncated
        {good.substr(0, 85) + "===", false},  // wrong padding
        {good.substr(0, 44) + "\n" + good.substr(44), false},
        {good.substr(0, 10) + "*" + good.substr(11), false},
        {std::string(kRfcSignatureHex), false},  // hex is not the signature form
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSignature(c.text).has_value(), c.valid) << "'" << c.text << "'";
    }
}

TEST(SignatureTest, KnownVectorVerifies) {
    const PublicKey key = *ParsePublicKey(kRfcPublicKey);
    // The vector signs the empty message, so any other message, here "x", must fail under the same
    // key and signature.
    EXPECT_TRUE(VerifySignatureText("", RfcSignatureText(), key));
    EXPECT_FALSE(VerifySignatureText("x", RfcSignatureText(), key));
}

TEST(SignatureTest, OnlyTheExactBytesUnderTheRightKeyVerify) {
    const KeyPair operatorKey = NewKeyPair();
    const KeyPair otherKey = NewKeyPair();
    // The signature covers these exact bytes, CRLF line ends included.
    const std::string control = "[update]\r\ndate=12/12/2026\r\n[files]\r\ncount=0\r\n";
    const std::string signature = SignatureText(operatorKey, control);

    std::string oneByte = control;
    // Flipping the low bit of byte 10 keeps the length the same, so only the content differs.
    oneByte[10] ^= 1;
    struct Case {
        const char* what;
        std::string message;
        std::string signatureText;
        const PublicKey* key;
        bool valid;
    };
    const Case cases[] = {
        {"good", control, signature, &operatorKey.publicKey, true},
        {"one byte changed", oneByte, signature, &operatorKey.publicKey, false},
        {"byte appended", control + "\n", signature, &operatorKey.publicKey, false},
        {"other key's signature", control, SignatureText(otherKey, control), &operatorKey.publicKey,
         false},
        {"checked with other key", control, signature, &otherKey.publicKey, false},
        {"truncated signature", control, signature.substr(0, 40), &operatorKey.publicKey, false},
        {"empty signature", control, "", &operatorKey.publicKey, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VerifySignatureText(c.message, c.signatureText, *c.key), c.valid) << c.what;
    }
}

TEST(Sha256Test, KnownDigestsOfBytesAndFiles) {
    struct Case {
        std::string bytes;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Longer than one read block, so the streaming path is exercised.
        {std::string(200000, 'a'), nullptr},
    };
    // Each case writes file "f" again in the same folder, replacing the previous case's bytes.
    testing::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.File("f");
        testing::WriteFile(path, c.bytes);
        // The in-memory digest is the reference for the file digest; the 200000-byte case has no
        // literal, so there only the two paths are checked to agree.
        const std::string whole = HexText(Sha256Of(c.bytes));
        if (c.hex != nullptr) {
            EXPECT_EQ(whole, c.hex);
        }
        ASSERT_TRUE(FileSha256(path).has_value());
        EXPECT_EQ(HexText(*FileSha256(path)), whole);
        EXPECT_TRUE(FileMatchesSha256(path, whole));
    }
}

TEST(Sha256Test, MismatchMalformedOrUnreadableNeverMatches) {
    testing::TempDir dir;
    const std::string path = dir.File("data.txt");
    testing::WriteFile(path, "abc");
    const std::string good = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string flipped = good;
    // Index 63 is the last hex digit, a 'd', so writing 'c' changes exactly one digit.
    flipped[63] = 'c';
    EXPECT_TRUE(FileMatchesSha256(path, good));
    // The expected digest may be given in upper-case hex.
    EXPECT_TRUE(FileMatchesSha256(
        path, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_FALSE(FileMatchesSha256(path, flipped));
    EXPECT_FALSE(FileMatchesSha256(path, good.substr(0, 62)));
    EXPECT_FALSE(FileMatchesSha256(path, ""));
    // A missing file and a folder path both give no match rather than an error.
    EXPECT_FALSE(FileMatchesSha256(dir.File("missing"), good));
    EXPECT_FALSE(FileMatchesSha256(dir.Path(), good));
}

}  // namespace
}  // namespace spisotek::webupdate::authenticity
