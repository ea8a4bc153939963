#include "webupdate/plan/entry_plan.h"

#include <algorithm>

#include "platform/cp1250.h"
#include "webupdate/apply/file_kind.h"

namespace spisotek::webupdate::plan {

namespace {

bool IsPatch(std::string_view name) {
    return apply::KindOf(name) == apply::FileKind::kPatch;
}

// What follows the transfer, from the control file's name and the settings alone.
AfterTransfer AfterTransferOf(const EntryInput& entry, const PlanSettings& settings) {
    if (IsApplicationComponent(settings.applicationComponents, entry.name)) {
        if (!settings.programInDataFolder) {
            return AfterTransfer::kSkippedInstalledProgram;
        }
        return settings.componentsRefused ? AfterTransfer::kRefusedComponent
                                          : AfterTransfer::kApplicationComponent;
    }
    const apply::FileKind kind = apply::KindOf(entry.name);
    if (!apply::Applies(apply::Side::kEngine, kind)) {
        return AfterTransfer::kPlainFile;
    }
    switch (kind) {
        case apply::FileKind::kCabinet:
            // A compressed cabinet is unpacked by its transfer already.
            return settings.extractCab && !entry.compressed ? AfterTransfer::kExtractCabinet
                                                            : AfterTransfer::kPlainFile;
        case apply::FileKind::kPatch:
            return settings.applyPatch && !entry.localVersion.empty() ? AfterTransfer::kRunPatch
                                                                      : AfterTransfer::kPlainFile;
        default:
            return AfterTransfer::kPlainFile;
    }
}

// `path` with its leading parts spelled as an earlier entry's folder or file spells them
// where they differ only in letter case. Upper-casing keeps the length, so parts line up.
std::string InEarlierCase(std::string path, const std::vector<PlannedEntry>& earlier) {
    for (const PlannedEntry& planned : earlier) {
        for (const std::string* known : {&planned.folder, &planned.target}) {
            const std::string pathUpper = platform::ToUpperCp1250(path);
            const std::string knownUpper = platform::ToUpperCp1250(*known);
            const std::size_t n = std::min(path.size(), known->size());
            // The longest leading run of whole parts the two share.
            std::size_t shared = 0;
            for (std::size_t i = 0; i < n && pathUpper[i] == knownUpper[i]; ++i) {
                const bool lastOfBoth = i + 1 == n && (n == path.size() || path[n] == '/') &&
                                        (n == known->size() || (*known)[n] == '/');
                if (pathUpper[i] == '/' || lastOfBoth) {
                    shared = i + 1;
                }
            }
            path.replace(0, shared, *known, 0, shared);
        }
    }
    return path;
}

}  // namespace

bool IsApplicationComponent(std::string_view components, std::string_view name) {
    if (name.empty()) {
        return false;
    }
    return platform::ToUpperCp1250(components).find(platform::ToUpperCp1250(name)) !=
           std::string::npos;
}

PlannedEntry PlanEntry(const EntryInput& entry, const PlanSettings& settings,
                       const confine::Confinement& rule, const std::vector<PlannedEntry>& earlier) {
    PlannedEntry planned;
    planned.address = entry.address;
    planned.name = entry.name;
    planned.storedName = entry.storedName;
    planned.compressed = entry.compressed;
    planned.sha256 = entry.sha256;
    // A pinned file of a known size can be no longer: more would only be refused later.
    if (!entry.sha256.empty() && entry.fileSize > 0) {
        planned.maxBytes = entry.fileSize;
    }
    planned.after = AfterTransferOf(entry, settings);

    const confine::Resolution folder = rule.Folder(entry.targetDir);
    if (!folder) {
        planned.refusal = "target folder " + entry.targetDir + " " + folder.refusal;
        return planned;
    }
    const confine::Resolution target = rule.Target(folder.path, entry.storedName);
    if (!target) {
        planned.refusal = "file " + entry.storedName + " " + target.refusal;
        return planned;
    }
    // The patch tool reads and rewrites the local file: it must lie where the update may
    // write, never one of the client's own files, whichever of the two names makes the entry
    // a patch.
    if (settings.applyPatch && !entry.localVersion.empty() &&
        (IsPatch(entry.storedName) || IsPatch(entry.name))) {
        confine::Resolution local = rule.Source(entry.localVersion);
        if (local) {
            local = rule.Target(rule.DataFolder(), entry.localVersion);
        }
        if (!local) {
            planned.refusal = "local file " + entry.localVersion + " " + local.refusal;
            return planned;
        }
    }
    planned.folder = InEarlierCase(folder.path, earlier);
    planned.target = InEarlierCase(target.path, earlier);
    if (planned.after == AfterTransfer::kRunPatch) {
        planned.localFile = entry.localVersion;
    }
    if (const confine::Resolution applied = rule.Target(folder.path, entry.name)) {
        planned.appliedPath = InEarlierCase(applied.path, earlier);
    }
    return planned;
}

}  // namespace spisotek::webupdate::plan
