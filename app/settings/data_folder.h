// Which folder holds the directory a program reads and its updates write.
//
// Three ways the programs are found on a disk:
//  - a portable folder: the data (baza.dat) lies beside the executable, and
//    that folder is the program folder, as it always was;
//  - an installed tree (PREFIX/bin/spisotek with the shipped data in
//    PREFIX/share/spisotek): the shipped folder is read-only, so each user
//    gets a data folder of their own, $XDG_DATA_HOME/spisotek
//    (~/.local/share/spisotek by default), which updates can write without
//    any rights over the machine. Files missing there are copied from the
//    shipped folder the first time, each by the one write-then-rename
//    (webupdate/os/replacing_file.h) and placed only where no file is, so a
//    copy cut short or two programs starting at once leave no half file and
//    files already there (perhaps replaced by an update) are never
//    overwritten;
//  - anything else: the executable's folder, as for a portable folder.
// An explicit folder (--dir) overrides all three; a relative one is taken
// from the working folder the program was started in.
//
// Folders are returned absolute, with a trailing '/'. No widgets: both the
// window and the command line use it.
#pragma once

#include <string>

#include "webupdate/os/file_system.h"

namespace spisotek::app {

enum class DataFolderKind { kExplicit, kPortable, kPerUser };

struct DataFolder {
    std::string path;  // with a trailing '/'
    DataFolderKind kind = DataFolderKind::kPortable;
};

// The file that marks a folder as holding the directory.
inline constexpr char kDataMarkerFile[] = "baza.dat";

// explicitFolder: the --dir argument or empty. executableFolder: the running
// program's folder. home/xdgDataHome: $HOME and $XDG_DATA_HOME (either may
// be empty). Copy failures while seeding a per-user folder are ignored: the
// searches then report the missing file as usual. `fs` writes the seeded
// files (tests make its operations fail).
DataFolder ResolveDataFolder(
    const std::string& explicitFolder, const std::string& executableFolder, const std::string& home,
    const std::string& xdgDataHome,
    webupdate::os::FileSystem& fs = webupdate::os::RealFileSystem::Instance());

// The same, with $HOME and $XDG_DATA_HOME read from the environment.
DataFolder ResolveDataFolder(const std::string& explicitFolder,
                             const std::string& executableFolder);

// The folder the window reads when it is given none: the rule above applied
// to the running program's own folder.
std::string DefaultDataFolder();

}  // namespace spisotek::app
