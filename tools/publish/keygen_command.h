#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace spisotek::publish {

inline constexpr const char* kKeygenUsage = "usage: spisotek-publish keygen --out KEYFILE\n";

// spisotek-publish keygen --out KEYFILE: writes a new secret key file and prints the line a
// client's spisotek.ini takes. Gives the exit status (0, 1 failed, 64 bad arguments).
int KeygenCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace spisotek::publish
