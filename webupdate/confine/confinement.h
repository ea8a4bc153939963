// Where a name given by an update server, or by a file it sent, may lead.
//
// Every place that turns such a name into a local path asks this one rule:
// an entry's target folder and stored name, `localversion`, cabinet members,
// expanded names, the helper's FILE and TARGET and its file arguments, and the
// program the restart starts. A name is read the Windows way: "\" is "/", and
// a component that does not exist as written is the one entry of its folder
// that matches it without regard to case (two matches are never guessed
// between). A relative name is taken from the data folder. After "..", "."
// and the links of folders that exist are resolved, the path must lie inside
// the data folder; for a file that is read, a final link is followed too. A
// dangling link on the way is refused, since writing through it would create
// whatever it names.
//
// The client's own files are never a target, whatever their letter case:
// its settings "spisotek.ini" in the data folder, the update log, and the
// journal's backup folders (".spisotek-backup-*", at any depth), plus any
// other path the host names (the settings store's file, when it lies there).
//
// A Confinement is a value holding the data folder's real path; it keeps no
// descriptor. Each question reads the file system at the moment it is asked.
// The data folder belongs to one user, so between the check and the use
// only that user's own programs could change it.
#pragma once

#include <string>
#include <vector>

namespace spisotek::webupdate::confine {

// The settings file of a data folder: the update address and the operator's key.
inline constexpr char kSettingsFileName[] = "spisotek.ini";
// Folders the journal of a download keeps its backups in start with this.
inline constexpr char kBackupPrefix[] = ".spisotek-backup-";

// The answer to one question: the absolute path, or why there is none.
struct Resolution {
    std::string path;     // absolute; a folder ends with "/"
    std::string refusal;  // empty when allowed: "lies outside the data folder", ...

    explicit operator bool() const { return refusal.empty(); }
};

class Confinement {
  public:
    // `dataFolder`: absolute (a relative one is refused). `ownFiles`: names of
    // files the client keeps for itself, relative to the data folder or
    // absolute (the update log's name among them); spisotek.ini and the
    // journal's backups are always among them. An unusable data folder (missing,
    // not a folder) refuses everything.
    Confinement(const std::string& dataFolder, std::vector<std::string> ownFiles);

    // The data folder's real path with a trailing "/"; empty when unusable.
    const std::string& DataFolder() const { return dataFolder_; }

    // A folder files are written to (`targetdir`, TARGET): "" is the data
    // folder. It may not exist yet.
    Resolution Folder(const std::string& name) const;
    // A file written to `folder` (a path Folder gave, or the data folder):
    // `name` may hold subfolders (cabinet members). Its own final link is not
    // followed: the new file replaces the link, not what it names.
    Resolution Target(const std::string& folder, const std::string& name) const;
    // A file that is read (`localversion`, the helper's FILE, a program to
    // run), links followed to the end.
    Resolution Source(const std::string& name) const;

  private:
    Resolution Resolve(const std::string& base, const std::string& name, bool followLast,
                       bool folder) const;
    bool IsOwn(const std::string& path) const;

    std::string dataFolder_;             // real path with "/"; empty: unusable
    std::vector<std::string> ownUpper_;  // absolute own paths, upper-cased
};

}  // namespace spisotek::webupdate::confine
