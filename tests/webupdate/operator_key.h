// An operator's signing key made for one test run, and settings kept in memory: what a test
// needs to hand the engine a control file verified with the operator's key, which alone may
// make it start programs, replace program files or move later updates.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>

#include "webupdate/authenticity/authenticity.h"
#include "webupdate/memory_settings.h"

namespace spisotek::webupdate::testing {

struct OperatorKey {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};

    OperatorKey() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey.data(), secretKey.data());
    }
    std::string PublicText() const {
        return authenticity::HexText(publicKey.data(), publicKey.size());
    }
    // The signature file's text for `bytes`.
    std::string Sign(const std::string& bytes) const {
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             secretKey.data());
        return authenticity::Base64Text(signature.data(), signature.size()) + "\n";
    }
};

}  // namespace spisotek::webupdate::testing
