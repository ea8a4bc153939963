// The operator's public key built into this program, if the build was given
// one (the CMake cache variable SPISOTEK_PUBLIC_KEY): 64 hexadecimal digits,
// or empty.
//
// Kept in a file of its own so that a program is tied to its key when it is
// linked: the shipped programs take the configured one, and a test program
// can be linked with a key of its own.
#pragma once

#include <string_view>

namespace spisotek::webupdate::session {

std::string_view BuiltInPublicKey();

}  // namespace spisotek::webupdate::session
