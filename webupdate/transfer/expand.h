// Expansion of what a transfer stored: SZDD ("compress") files and cabinets.
//
// Both go through libmspack and both are careful with what they are given:
// a file that is not SZDD is left exactly as it is, damaged data changes
// nothing, and every expanded file reaches its place in one rename from a
// temp file beside it, so an old copy is never lost. Where an expanded file
// may go is the confinement's answer (webupdate/confine): a cabinet with one
// refused member is refused whole, and an SZDD file whose stored name leads
// to a refused place expands nowhere. Without a confinement of the caller's,
// the folder the files expand into is the whole of what they may reach. The
// caller owns the files; the file system is borrowed.
#pragma once

#include <optional>
#include <string>

#include "webupdate/os/file_system.h"

namespace spisotek::webupdate::confine {
class Confinement;
}  // namespace spisotek::webupdate::confine

namespace spisotek::webupdate::transfer {

enum class ExpandResult {
    kExpanded,       // the expanded file is in place, the compressed one deleted
    kNotCompressed,  // not in the SZDD format: left exactly as it was
    kCorrupt,        // damaged or truncated data: nothing changed
    kFailed,         // unreadable, or the expanded file could not be written: nothing changed
    kRefused,        // the name it expands to is refused by the confinement: nothing changed
};

// The name a compressed file expands to: a final "_" is replaced by the character stored in
// the header, or dropped when the header stores none, and then trailing dots are dropped
// ("dotless._" expands to "dotless"); any other name stays as it is, and so does a name that
// would be left empty.
std::string ExpandedName(const std::string& path, char storedCharacter);

// Expands an SZDD ("compress") file beside itself under its expanded name and deletes the
// compressed file. The expanded file replaces any old one in a single rename, and only when
// its length matches the header, so damaged input never destroys anything. A stream shorter
// than its header's length is refused on purpose (the system's expansion would keep the short
// result): a truncated download must not install.
ExpandResult ExpandCompressedFile(const std::string& path,
                                  os::FileSystem& fs = os::RealFileSystem::Instance(),
                                  const confine::Confinement* confinement = nullptr);

// The path an SZDD file expands to (ExpandedName with the character its header stores).
// Nothing when it is not SZDD-compressed, damaged or unreadable; `why` then tells which.
std::optional<std::string> CompressedFileExpandedName(const std::string& path,
                                                      ExpandResult* why = nullptr);

// Expands an SZDD file into `target`, which is replaced in a single rename once the expanded
// data is complete and of the length the header declares. The compressed file stays.
ExpandResult ExpandCompressedFileTo(const std::string& path, const std::string& target,
                                    os::FileSystem& fs = os::RealFileSystem::Instance());

// Extracts every file of a cabinet below targetDirectory (absolute), creating the stored
// relative folders and giving each file its stored date and time. A cabinet with a stored
// name the confinement refuses (absolute, "..", through a link out, one of the client's own
// files) is refused whole, before anything is written. Each file replaces its old copy only
// once fully extracted. 0 on success, -1 otherwise.
int ExtractCabinet(const std::string& cabinetPath, const std::string& targetDirectory,
                   os::FileSystem& fs = os::RealFileSystem::Instance(),
                   const confine::Confinement* confinement = nullptr);

}  // namespace spisotek::webupdate::transfer
