// The plan of one file entry: everything the download needs to know about it,
// decided once before anything is fetched.
//
// An entry of the control file names an address, a target folder, a local
// file and a few flags; the settings of the update decide what follows its
// transfer. Here all of that is resolved together, by the one confinement
// rule, into a value the download then only reads: where the file is stored,
// what it is held to while it arrives (its sha256 and, pinned with a size, no
// more bytes than that size), and what is done with it once it is there. A
// name the rule refuses makes the whole entry a refusal with the log text
// that says why; the download fails on it before it replaces anything.
//
// Two names take part. The name the control file's address gives decides
// what the file is (a cabinet, a patch, one of the program's own files); the
// name of the address actually fetched (a host may substitute another) is
// the one it is stored under. They differ only when the address was changed.
//
// Pure apart from the confinement's reading of the file system; nothing
// throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "webupdate/confine/confinement.h"

namespace spisotek::webupdate::plan {

// One entry as the control file (or a host that changed it) gives it.
struct EntryInput {
    std::string address;     // the address fetched
    std::string name;        // the name the control file's address gives
    std::string storedName;  // the name of the address fetched
    std::string targetDir;   // prefixes expanded; "" is the data folder
    std::string localVersion;
    bool compressed = false;
    std::string sha256;  // hexadecimal; empty when not pinned
    std::int64_t fileSize = 0;

    bool operator==(const EntryInput&) const = default;
};

// The update's settings that decide what follows a transfer.
struct PlanSettings {
    bool extractCab = false;
    bool applyPatch = false;
    std::string applicationComponents;  // the control file's `appcomps` text
    // Where the program lives beside its data (a portable folder) its own files are updated;
    // an installed program's belong to its package.
    bool programInDataFolder = true;
    // The action policy's verdict: program files may not be replaced by this control file.
    bool componentsRefused = false;

    bool operator==(const PlanSettings&) const = default;
};

enum class AfterTransfer {
    kPlainFile,                // stored, and that is all
    kExtractCabinet,           // a cabinet extracted into the target folder
    kRunPatch,                 // the patch tool run on it for the local file
    kApplicationComponent,     // one of the program's own files, for the helper
    kSkippedInstalledProgram,  // one of an installed program's files: not fetched
    kRefusedComponent,         // one of the program's files the control file may not replace
};

struct PlannedEntry {
    std::string address;
    std::string name;        // the control file's name
    std::string storedName;  // the name stored
    std::string folder;      // the confined target folder, absolute with "/"
    std::string target;      // the confined stored file
    // The control file's name in the target folder: what is extracted or patched and then
    // deleted. Empty when the rule refuses it there.
    std::string appliedPath;
    // For a patch: the local file as the patch tool is given it.
    std::string localFile;
    bool compressed = false;
    std::string sha256;         // the pin; empty when none
    std::int64_t maxBytes = 0;  // bytes after which the transfer stops; 0: no limit of its own
    AfterTransfer after = AfterTransfer::kPlainFile;
    // Empty when allowed; otherwise what the log says after "Update refused: ".
    std::string refusal;

    bool Refused() const { return !refusal.empty(); }
};

// Whether a file belongs to the running application: its name occurs anywhere in the
// components text, compared without regard to case (so "in.exe" is a component of
// "main.exe"). An empty name never is.
bool IsApplicationComponent(std::string_view components, std::string_view name);

// `earlier`: the entries of the same list planned before this one. A folder or file that one
// of them will create is taken in the letter case it gave, as the rule takes one that exists:
// "BAZA.DAT" after "baza.dat" is the same file, never a second one beside it.
PlannedEntry PlanEntry(const EntryInput& entry, const PlanSettings& settings,
                       const confine::Confinement& rule,
                       const std::vector<PlannedEntry>& earlier = {});

}  // namespace spisotek::webupdate::plan
