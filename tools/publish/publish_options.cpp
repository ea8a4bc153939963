/*
 * Turns the publisher's command-line arguments into PublishOptions. Value options take the next
 * argument, --compress stands alone, and any argument not starting with "-" names an extra file.
 * After the loop, --from and --to are required, trailing slashes are stripped from the base
 * address before it is checked, and --components without --app is refused. A failure gives no
 * options and leaves the reason in `problem`.
 */
#include "tools/publish/publish_options.h"

#include <string>
#include <string_view>

namespace spisotek::publish {

namespace {

bool IsHttpAddress(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) {
            return url.find_first_of(" \t\r\n", 0) == std::string_view::npos;
        }
    }
    return false;
}

// A whole number of minutes within the retention's bound, digits only.
std::optional<int> Minutes(std::string_view text) {
    // Nine digits at most keeps value * 10 + digit within a 32-bit int, since 999999999 still
    // fits, so the bound check sees the true number.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > kMaxKeepMinutes) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<PublishOptions> ParsePublishArguments(const std::vector<std::string>& args,
                                                    std::string& problem) {
    PublishOptions options;
    auto fail = [&problem](std::string text) -> std::optional<PublishOptions> {
        problem = std::move(text);
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // Advances i past the value, so the loop resumes after it.
        auto take = [&](std::string& into) {
            into = args[++i];
            return true;
        };
        if (arg == "--compress") {
            options.compress = true;
        } else if (arg == "--from" || arg == "--to" || arg == "--base-url" || arg == "--date" ||
                   arg == "--descr" || arg == "--whatsnew" || arg == "--eula" || arg == "--app" ||
                   arg == "--components" || arg == "--sign" || arg == "--keep-minutes") {
            // An option given last without its value fails rather than reading past the arguments.
            if (!hasValue) {
                return fail(arg + " needs a value");
            }
            std::string value;
            take(value);
            // A repeated option overwrites its earlier value, so the last one wins.
            if (arg == "--from") {
                options.fromDir = value;
            } else if (arg == "--to") {
                options.siteDir = value;
            } else if (arg == "--base-url") {
                options.baseUrl = value;
            } else if (arg == "--date") {
                options.date = value;
            } else if (arg == "--descr") {
                options.descr = value;
            } else if (arg == "--whatsnew") {
                options.whatsNew = value;
            } else if (arg == "--eula") {
                options.eula = value;
            } else if (arg == "--sign") {
                options.signKey = value;
            } else if (arg == "--keep-minutes") {
                const auto minutes = Minutes(value);
                if (!minutes) {
                    return fail("--keep-minutes needs a number of minutes from 0 to " +
                                std::to_string(kMaxKeepMinutes));
                }
                options.keepMinutes = *minutes;
            } else if (arg == "--app") {
                options.app = value;
            } else {
                options.components = value;
            }
        } else if (!arg.empty() && arg[0] != '-') {
            options.extraFiles.push_back(arg);
        } else {
            return fail("unknown option " + arg);
        }
    }
    if (options.fromDir.empty() || options.siteDir.empty()) {
        return fail("--from and --to are required");
    }
    while (!options.baseUrl.empty() && options.baseUrl.back() == '/') {
        options.baseUrl.pop_back();
    }
    if (!IsHttpAddress(options.baseUrl)) {
        return fail("--base-url must be an http:// or https:// address without blanks");
    }
    // An empty --components value still counts as given, because only the optional's presence is
    // tested.
    if (options.components && options.app.empty()) {
        return fail("--components belongs to --app");
    }
    return options;
}

}  // namespace spisotek::publish
