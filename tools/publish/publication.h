#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "webupdate/format/civil_time.h"

namespace spisotek::publish {

// Where a control file's addresses and the site's folders meet: the control file is served at
// "/softupdate/spisotek/spisotek.inf" and each publication's files in a folder of their own
// beside it, so that a new publication never touches a file the previous one still serves.
inline constexpr const char* kSitePath = "softupdate/spisotek";
inline constexpr const char* kControlFileName = "spisotek.inf";

// One file of a publication, as the control file describes it.
struct PublishedFile {
    std::string localName;   // the name on the client ("baza.dat")
    std::string storedName;  // the name on the server: localName, or its SZDD name ("baza.da_")
    std::string descr;       // Windows-1250
    bool mandatory = false;
    bool compressed = false;
    std::int64_t storedSize = 0;
    // When this content was first published: clients fetch the file only when their copy is
    // older. Unchanged files keep the date of the publication that brought them.
    webupdate::format::CivilTime date;
    bool hasTime = false;
    bool changed = true;  // differs from what the previous publication served
    std::string sha256;   // of the stored bytes; empty when the publication is not signed
};

// Everything the control file says. Texts are Windows-1250.
struct Publication {
    std::string baseUrl;  // "http://host[:port]", no trailing "/"
    std::string folder;   // the publication's folder beside the control file
    std::string descr;
    webupdate::format::CivilTime date;  // of the update as a whole: its newest file
    bool hasTime = false;
    std::string updateLocalFile;  // the client file whose date tells whether it has the update
    std::vector<PublishedFile> files;
    std::string whatsNewName;  // stored beside the files; empty: none
    std::string eulaName;
    std::string whatsNewSha256;  // empty when not signed
    std::string eulaSha256;
    std::string appName;  // empty: no program update
    std::string appComponents;
};

// The address a client fetches a stored file from.
std::string FileUrl(const Publication& publication, const std::string& storedName);

}  // namespace spisotek::publish
