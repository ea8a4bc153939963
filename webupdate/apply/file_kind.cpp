/*
 * Classifies a file by its name into one of six kinds and answers, from one constant table, what
 * each side does with that kind. KindOf picks the kind. RuleOf fetches that kind's row, and
 * LeftoverOf, Applies and PatchTargetOf read the engine or helper column of the row. The rows must
 * stay in FileKind order because the table is indexed by the enum's value, and a compile-time
 * check enforces that order.
 */
#include "webupdate/apply/file_kind.h"

#include <strings.h>

#include <array>

#include "webupdate/transfer/names.h"

namespace spisotek::webupdate::apply {

namespace {

// Matched case-insensitively against the name's last four characters, so "setup.ini_new" is a new
// copy whatever its extension.
constexpr std::string_view kNewSuffix = "_NEW";

using enum FileKind;
using enum Leftover;

// One row per kind, in the order of FileKind. The engine keeps what it applied when asked
// to keep intermediate files; a cabinet that failed goes all the same.
constexpr std::array<KindRule, 6> kRules = {{
    {kNewCopy, "rename", kNotApplied, kMovedIn, PatchTarget::kNone, PatchTarget::kNone},
    {kInstructionFile, "inf", kNotApplied, kStays, PatchTarget::kNone, PatchTarget::kNone},
    {kPatch, "patch", kGoesAlways, kGoesAlways, PatchTarget::kLocalFile, PatchTarget::kSameNameExe},
    {kCabinet, "cab extract", kGoesAlways, kGoesIfDone, PatchTarget::kNone, PatchTarget::kNone},
    {kProgram, "execute", kNotApplied, kGoesAlways, PatchTarget::kNone, PatchTarget::kNone},
    {kExpand, "lzexpand", kNotApplied, kStays, PatchTarget::kNone, PatchTarget::kNone},
}};

// If a row is moved, the static_assert below fails the build; otherwise RuleOf would silently
// return the wrong kind's row.
constexpr bool RowsInKindOrder() {
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        if (static_cast<std::size_t>(kRules[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(RowsInKindOrder());

}  // namespace

FileKind KindOf(std::string_view name) {
    // The size check keeps the comparison from starting before the name for names shorter than
    // four characters.
    if (name.size() >= kNewSuffix.size() &&
        ::strncasecmp(name.data() + name.size() - kNewSuffix.size(), kNewSuffix.data(),
                      kNewSuffix.size()) == 0) {
        return kNewCopy;
    }
    // For example, "DATA.cab" gives ".CAB" and so a cabinet; a name that matches none of the four
    // extensions, such as "README.TX_", falls through to kExpand.
    const std::string extension = transfer::UpperExtension(name);
    if (extension == ".INF") {
        return kInstructionFile;
    }
    if (extension == ".PAT") {
        return kPatch;
    }
    if (extension == ".CAB") {
        return kCabinet;
    }
    if (extension == ".EXE") {
        return kProgram;
    }
    return kExpand;
}

const KindRule& RuleOf(FileKind kind) {
    // The at() call throws std::out_of_range for a value outside the six rows.
    return kRules.at(static_cast<std::size_t>(kind));
}

Leftover LeftoverOf(Side side, FileKind kind) {
    const KindRule& rule = RuleOf(kind);
    return side == Side::kEngine ? rule.engine : rule.helper;
}

bool Applies(Side side, FileKind kind) {
    // For example, kProgram is not applied by the engine but is applied by the helper, whose
    // column holds kGoesAlways.
    return LeftoverOf(side, kind) != kNotApplied;
}

PatchTarget PatchTargetOf(Side side) {
    // Only the patch row carries patch targets; every other row holds kNone in both columns.
    const KindRule& rule = RuleOf(kPatch);
    return side == Side::kEngine ? rule.enginePatch : rule.helperPatch;
}

}  // namespace spisotek::webupdate::apply
