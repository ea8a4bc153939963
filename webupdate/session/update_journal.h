// All or nothing for the files an update replaces.
//
// The engine applies its file entries one after the other, each put in place
// in one step; when a later entry fails, the earlier ones are already in
// place, and the directory would mix new data files with old ones. The
// journal remembers, before the download, every regular file of the folders
// the update writes to (as hard links in a private backup folder beside
// them, which costs no copy: the engine replaces a file by renaming a new one
// over it, so the old contents live on under the link). After a failure Undo
// puts every remembered file back and removes the files that appeared.
//
// Folders are absolute (the update's data folder and its target folders); a
// relative one would be taken from the working folder. The log file keeps its lines.
// Single-threaded; the journal owns its backup folder and removes it when destroyed.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace spisotek::webupdate::session {

class UpdateJournal {
  public:
    UpdateJournal() = default;
    ~UpdateJournal();
    UpdateJournal(const UpdateJournal&) = delete;
    UpdateJournal& operator=(const UpdateJournal&) = delete;

    // Remembers the regular files directly inside each folder ("" or "." is
    // the working folder); files named in `keep` are left out everywhere.
    // False when a file could not be remembered: then Undo cannot be trusted
    // and the journal remembers nothing.
    bool Begin(const std::vector<std::string>& folders, const std::vector<std::string>& keep);
    // Puts the folders back as they were at Begin. False when some file could
    // not be put back (it is named in Failures()).
    bool Undo();
    // Forgets what Begin remembered.
    void Discard();

    const std::vector<std::string>& Failures() const { return failures_; }

  private:
    struct Kept {
        std::string backup;  // the hard link (or copy) in the backup folder
        dev_t device = 0;
        ino_t inode = 0;
    };
    struct Folder {
        std::string path;                   // with a trailing '/', or "" for the working folder
        std::map<std::string, Kept> files;  // by name
        std::string backupFolder;           // beside the folder's files
    };

    bool Keep(Folder& folder);
    bool IsKept(const std::string& name) const;

    std::vector<Folder> folders_;
    std::vector<std::string> keep_;
    std::vector<std::string> failures_;
};

}  // namespace spisotek::webupdate::session
