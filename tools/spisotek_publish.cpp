// spisotek-publish: publishes a folder of new directory files for the update server.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "tools/publish/keygen_command.h"
#include "tools/publish/publish_error.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/publisher.h"

// Dispatches on the first argument: a help request prints the usage, "keygen" runs the key
// command, and anything else is parsed as publish options and published with the current time. The
// exit statuses are the sysexits values, 64 for a usage error and 74 for an output error, plus 1
// when publishing fails.
int main(int argc, char** argv) {
    using namespace spisotek::publish;
    // Help is recognised only as the first argument; "--help" in a later position is passed to the
    // option parser.
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kPublishUsage, stdout);
        // A failed flush, for example to a closed standard output, returns 74 so that help that
        // was never written does not count as success.
        return std::fflush(stdout) == 0 ? 0 : 74;
    }
    if (argc >= 2 && std::string(argv[1]) == "keygen") {
        // The keygen command receives the words after "keygen", without the program name, and its
        // return value becomes the exit status.
        return KeygenCommand(std::vector<std::string>(argv + 2, argv + argc), stdout, stderr);
    }
    std::string problem;
    const auto options =
        ParsePublishArguments(std::vector<std::string>(argv + 1, argv + argc), problem);
    if (!options) {
        std::fprintf(stderr, "spisotek-publish: %s\n%s", problem.c_str(), kPublishUsage);
        return 64;
    }
    try {
        // The time is read once here and passed in, so Publish itself never reads the clock.
        const PublishResult result = Publish(*options, std::time(nullptr));
        int changed = 0;
        // Counts the files marked changed; five files with two changed print "published 5 files (2
        // changed)".
        for (const PublishedFile& file : result.publication.files) {
            changed += file.changed ? 1 : 0;
        }
        std::printf("published %zu files (%d changed) as %s\n", result.publication.files.size(),
                    changed, result.controlPath.c_str());
        for (const PublishedFile& file : result.publication.files) {
            std::printf("  %-20s %s\n", file.storedName.c_str(),
                        file.changed ? "new" : "unchanged");
        }
        // Withdrawing a signature is reported on standard output rather than as an error, so the
        // exit status stays 0.
        if (result.signatureWithdrawn) {
            std::printf(
                "the previous publication was signed and this one is not (no --sign): "
                "its signature was removed, and clients holding the operator's key "
                "refuse this update\n");
        }
    } catch (const PublishError& error) {
        // Any std::exception that escapes Publish gets the same one-line message and status 1.
        std::fprintf(stderr, "spisotek-publish: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "spisotek-publish: %s\n", error.what());
        return 1;
    }
    return 0;
}
