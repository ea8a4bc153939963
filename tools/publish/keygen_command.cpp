/*
 * Runs the keygen subcommand. It accepts exactly "--out" followed by a non-empty path.
 * GenerateKeyFile writes the secret key there, and the returned public key is printed as the
 * publickey= line each client's settings need.
 */
#include "tools/publish/keygen_command.h"

#include "tools/publish/publish_error.h"
#include "tools/publish/signing.h"

namespace spisotek::publish {

int KeygenCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    // Extra arguments, a missing "--out" or an empty path all print the usage and give 64.
    if (args.size() != 2 || args[0] != "--out" || args[1].empty()) {
        std::fprintf(err, "%s", kKeygenUsage);
        return 64;
    }
    try {
        const std::string publicKey = GenerateKeyFile(args[1]);
        std::fprintf(out,
                     "secret key written to %s (keep it off the server)\n"
                     "put this line in the [update] section of every client's spisotek.ini:\n"
                     "publickey=%s\n",
                     args[1].c_str(), publicKey.c_str());
    } catch (const PublishError& error) {
        std::fprintf(err, "spisotek-publish: %s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace spisotek::publish
