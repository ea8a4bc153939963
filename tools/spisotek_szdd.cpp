// spisotek-szdd INPUT OUTPUT: writes INPUT compressed in the SZDD format, storing the input
// name's last character so that expansion of a name ending in "_" restores it. The output
// appears whole or not at all, so a failed build step never leaves a truncated file behind.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/error_text.h"
#include "webupdate/os/replacing_file.h"
#include "webupdate/transfer/szdd_writer.h"

namespace {

int Fail(const std::string& what, const std::string& path, int error) {
    std::fprintf(stderr, "spisotek-szdd: %s %s: %s\n", what.c_str(), path.c_str(),
                 spisotek::platform::SystemErrorText(error).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: spisotek-szdd INPUT OUTPUT\n", stderr);
        return 64;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        return Fail("cannot read", input, errno);
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return Fail("cannot read", input, errno);
    }
    const std::string name = std::filesystem::path(input).filename().string();
    std::string packed;
    try {
        packed = spisotek::webupdate::CompressSzdd(data, name.empty() ? '\0' : name.back());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "spisotek-szdd: %s: %s\n", input.c_str(), error.what());
        return 1;
    }

    if (!spisotek::webupdate::os::WriteFileReplacing(
            spisotek::webupdate::os::RealFileSystem::Instance(), output, packed)) {
        return Fail("cannot write", output, errno);
    }
    return 0;
}
