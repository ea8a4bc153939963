#pragma once

// The operator's publisher: turns a folder of new directory files into what the update server
// serves, so that every client's update engine fetches exactly the files that changed.
//
// A publication is prepared completely before anything is served: the data tables are loaded
// as a search loads them, the files (SZDD-compressed on request) and the control file are
// staged beside the served site, the control file is read back through the engine's own
// decisions, and only then is the publication put in service (site_folder.h). Any failure
// leaves the previous publication serving, untouched.
//
// Dates decide what a client fetches: each file carries the date of the publication that
// first brought its current content, so republishing unchanged files sends nothing again,
// and the update as a whole carries the date of its newest file.

#include <ctime>
#include <string>
#include <vector>

#include "tools/publish/publication.h"
#include "tools/publish/publish_options.h"

namespace spisotek::publish {

struct PublishResult {
    Publication publication;
    std::string controlPath;  // the served control file
    // An unsigned publication replaced a signed one, whose signature was removed.
    bool signatureWithdrawn = false;
};

// Publishes as `options` ask, `now` being the time of the publication. Throws PublishError.
PublishResult Publish(const PublishOptions& options, std::time_t now);

}  // namespace spisotek::publish
