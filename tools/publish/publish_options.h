#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/publish/retention.h"

namespace spisotek::publish {

// What the operator asked for on the command line, as given (texts UTF-8).
struct PublishOptions {
    std::string fromDir;                       // --from: the new directory files
    std::string siteDir;                       // --to: the folder the web server serves
    std::string baseUrl = "http://localhost";  // --base-url: the server's address, no trailing "/"
    std::optional<std::string> date;           // --date dd/mm/yyyy; today when absent
    std::string descr;                         // --descr
    bool compress = false;                     // --compress
    std::string whatsNew;                      // --whatsnew FILE
    std::string eula;                          // --eula FILE
    std::string app;                           // --app EXE: a program update
    std::optional<std::string> components;     // --components "...": needs --app
    std::vector<std::string> extraFiles;       // further files of --from, by name
    std::string signKey;                       // --sign KEYFILE: pin and sign; empty: neither
    int keepMinutes = kDefaultKeepMinutes;     // --keep-minutes N: a replaced publication's time
};

// Reads the arguments after the program name. Nothing when they do not form a valid command
// line; `problem` then says why.
std::optional<PublishOptions> ParsePublishArguments(const std::vector<std::string>& args,
                                                    std::string& problem);

inline constexpr const char* kPublishUsage =
    "usage: spisotek-publish --from DIR --to SITEDIR [--base-url URL] [--date dd/mm/yyyy]\n"
    "                        [--descr TEXT] [--compress] [--whatsnew FILE] [--eula FILE]\n"
    "                        [--app EXE [--components \"...\"]] [--sign KEYFILE]\n"
    "                        [--keep-minutes N] [FILE...]\n"
    "       spisotek-publish keygen --out KEYFILE\n";

}  // namespace spisotek::publish
