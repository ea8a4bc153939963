#pragma once

#include <ctime>
#include <set>
#include <string>

namespace spisotek::publish {

// How long a publication's folder outlives the control file that named it.
//
// A client that read a control file fetches that publication's files afterwards, and a proxy
// may go on handing out a control file after the origin has replaced it. So a folder stays
// while its control file is served, and once a publication replaces that control file, at
// least `keepMinutes` more: the longest a proxy may still serve the old control file plus a
// download's time. Only a publication removes folders, so one whose time is up goes with the
// next publication after that.
//
// The moment a folder is retired is kept as the folder's own modification date, which nothing
// else changes once the folder is published: the rule needs no record beside the site.
struct Retention {
    std::time_t now = 0;
    int keepMinutes = 0;
};

// One day: far more than the one second the reference edge keeps the control file, enough for
// the slowest client's download, and for proxies that keep files for a fraction of their age.
inline constexpr int kDefaultKeepMinutes = 24 * 60;
// Ten years: a bound that keeps the arithmetic far from overflow.
inline constexpr int kMaxKeepMinutes = 10 * 366 * 24 * 60;

// Dates each of `folders` (paths) as retired at `now`. A folder that cannot be dated keeps
// its older date and may go sooner; that is all that can fail here.
void MarkRetired(const std::set<std::string>& folders, std::time_t now);

// Whether the retired folder `path` has been kept long enough under `rule`. A folder that
// cannot be examined is kept.
bool RetentionOver(const std::string& path, const Retention& rule);

}  // namespace spisotek::publish
