// What a file is, by its name, and the rule each kind is applied by.
//
// Files are applied in two places: by the engine right after an entry's
// transfer (a cabinet extracted, a patch run), and by the updater helper
// after the hand-over, which applies every kind. Both read this one table;
// where they differ (which kinds they apply, what is left behind, the patch
// tool's second argument) the difference is a column, not a second code.
//
// A kind is chosen by the first matching case, in this order:
//
//   new copy          the name ends with "_NEW" (any case)
//   instruction file  the extension is ".INF"
//   patch             ".PAT"
//   cabinet           ".CAB"
//   program           ".EXE"
//   expand            anything else (an SZDD-compressed file)
//
// Extensions are taken from the last "." after the last separator and
// compared in upper case.
#pragma once

#include <string_view>

namespace spisotek::webupdate::apply {

enum class FileKind { kNewCopy, kInstructionFile, kPatch, kCabinet, kProgram, kExpand };

// Who applies: the engine after a transfer, or the helper after the hand-over.
enum class Side { kEngine, kHelper };

// What becomes of the applied file.
enum class Leftover {
    kNotApplied,  // this side does not apply the kind
    kStays,       // left where it is
    kMovedIn,     // renamed over the file it replaces: nothing of it is left to delete
    kGoesIfDone,  // deleted once applied; kept when applying failed, so a later run can retry
    kGoesAlways,  // deleted whatever the outcome: nothing half applied lies around
};

// The second argument the patch tool is given.
enum class PatchTarget {
    kNone,         // not a patch
    kLocalFile,    // the entry's local file (the engine)
    kSameNameExe,  // the patch's name with ".EXE" for its extension (the helper)
};

struct KindRule {
    FileKind kind;
    // The step's word in the helper's "upd io error <code> in <operation> file:<name>".
    std::string_view operation;
    Leftover engine;  // applied by the engine right after the transfer
    Leftover helper;
    PatchTarget enginePatch;
    PatchTarget helperPatch;
};

FileKind KindOf(std::string_view name);

// The table's row for a kind.
const KindRule& RuleOf(FileKind kind);

Leftover LeftoverOf(Side side, FileKind kind);
bool Applies(Side side, FileKind kind);
PatchTarget PatchTargetOf(Side side);

}  // namespace spisotek::webupdate::apply
