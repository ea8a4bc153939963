// The two decisions drawn from the control file: whether an update is offered
// (CheckVersion) and which file entries are fetched (BuildFileList,
// CheckFileList), with the tests they share (IsNewer) and the expansion of
// directory markers in paths (ExpandPrefixes, GetPrefixPath).

#include <algorithm>

#include "platform/file_names.h"
#include "webupdate/file_checks.h"
#include "webupdate/format/prefixes.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/format/version_text.h"
#include "webupdate/os/temp_folder.h"
#include "webupdate/plan/entry_plan.h"
#include "webupdate/status_codes.h"
#include "webupdate/web_update.h"

namespace spisotek {

namespace {

namespace status = webupdate::status;
namespace stage = webupdate::stage;
namespace err = webupdate::err;
using webupdate::CheckVersionResult;

// Section of the control file that holds the keys for the update as a whole, as opposed to the
// numbered file sections.
constexpr const char* kUpdate = "update";

}  // namespace

// The marker names are resolved against three folders: the data folder, the private temp folder
// (empty text when there is none) and /opt.
std::string TWebUpdate::GetPrefixPath(const std::string& name) {
    return webupdate::format::PrefixPath(
        name,
        {DataFolderPath(), webupdate::os::PrivateTempFolder().value_or(std::string()), "/opt"});
}

std::string TWebUpdate::ExpandPrefixes(std::string value) {
    // The host's hook sees the raw text first, so any markers its rewrite introduces are expanded
    // as well.
    if (OnConvertPrefix) {
        OnConvertPrefix(*this, value);
    }
    return webupdate::format::ExpandPrefixText(
        std::move(value), [this](const std::string& name) { return GetPrefixPath(name); });
}

webupdate::format::CivilTime TWebUpdate::ParseDateTime(const std::string& date,
                                                       const std::string& time) const {
    // A date that cannot be parsed gives the fallback date; the time is added only when it parses,
    // so a bad time leaves the plain date.
    webupdate::format::CivilTime when =
        webupdate::format::ParseDateText(date, dateFormat_, dateSeparator_, clock_->Now())
            .value_or(webupdate::format::FallbackDate());
    if (const auto seconds = webupdate::format::ParseTimeText(time, timeFormat_, timeSeparator_)) {
        when.seconds += *seconds;
    }
    return when;
}

std::string TWebUpdate::LocalPath(const std::string& name) const {
    // An empty name gives an empty path without asking the confinement.
    if (name.empty()) {
        return {};
    }
    // Outside the data folder the server would learn the size, date or checksum of a file
    // of the user's: such a file counts as missing.
    const webupdate::confine::Resolution local = Confinement().Source(name);
    return local ? local.path : std::string();
}

std::string TWebUpdate::ExpandPath(const std::string& value) {
    return platform::ToSlashes(ExpandPrefixes(value));
}

bool TWebUpdate::IsNewer(std::string& newVersion, std::string& localFile, int newSize,
                         int newCheckSum) {
    // An entry that gives no version, no size and no checksum is always newer. After that the
    // tests run in a fixed order: checksum, then size, then version, and the first one present
    // decides.
    if (newVersion.empty() && newSize == 0 && newCheckSum == -1) {
        return true;
    }
    // No local file to compare against: update-only mode fetches the file.
    if (localFile.empty() && versionCheck_ == vcUpdateOnly) {
        return true;
    }
    const std::string existing = LocalPath(localFile);
    if (newCheckSum != -1) {
        ReportStatus(status::kVersionBasedUpdate, {}, stage::kProgress, err::kNone);
        const std::int32_t local =
            useCRC32_ ? webupdate::FileCRC(existing) : webupdate::FileByteSum(existing);
        // Any difference counts as newer, so a server checksum that merely differs from the local
        // one still triggers the update.
        return local != newCheckSum;
    }
    if (newSize > 0) {
        const std::int64_t size = webupdate::LocalFileSize(existing);
        if (size == newSize) {
            return false;
        }
        // Example: newSize 1000 with a local size of 900 gives true. With a local size of 0 or
        // less (no such file), the result is true only in vcAlways mode.
        return !(size <= 0 && versionCheck_ != vcAlways);
    }
    const webupdate::format::VersionPair local = webupdate::ReadFileVersion(existing);
    const webupdate::format::VersionPair fresh = webupdate::format::ParseVersion(newVersion);
    // A version the server gives but that does not parse never counts as newer.
    if (!webupdate::format::IsValidVersion(fresh)) {
        return false;
    }
    if (!webupdate::format::IsValidVersion(local) && versionCheck_ == vcUpdateOnly) {
        return false;
    }
    // An unreadable local version stays -1/-1, written 65535.65535.65535.65535.
    localFile = webupdate::format::VersionToText(local);
    newVersion = webupdate::format::VersionToText(fresh);
    return webupdate::format::VersionGreater(fresh, local);
}

int TWebUpdate::CheckVersion() {
    const auto controlIndex = LoadControlFile();
    const webupdate::format::ProfileFile& control = *controlIndex;
    // The date test comes first. If it does not find an update, the unconditional flag and then
    // the version tests still get their turn below.
    int result = CheckVersionResult::kNoUpdate;
    updateDescription_ = control.ReadString(kUpdate, "descr");
    newDateTime_ = webupdate::format::FallbackDate();
    localDateTime_ = webupdate::format::FallbackDate();

    const std::string date = control.ReadString(kUpdate, "date");
    if (!date.empty()) {
        ReportStatus(status::kDateBasedUpdate, {}, stage::kProgress, err::kNone);
        newDateTime_ = ParseDateTime(date, control.ReadString(kUpdate, "time"));
        // Set here for the date test; it is overwritten below whenever the result is still no
        // update.
        updateLocalFile_ = LocalPath(ExpandPath(control.ReadString(kUpdate, "localversion")));
        localDateTime_ = ReadLastUpdateDate();
        if (localDateTime_ < newDateTime_) {
            result = CheckVersionResult::kNewerDate;
            ReportStatus(status::kNewVersionFound,
                         webupdate::format::FormatCivilTime(newDateTime_, dateFormat_,
                                                            dateSeparator_, timeSeparator_),
                         stage::kUpdateFound, err::kNone);
        } else {
            ReportStatus(status::kNoNewVersion, {}, stage::kNoUpdate, err::kNone);
        }
    }

    // Any non-empty value counts, and only when the date test found nothing.
    if (result == CheckVersionResult::kNoUpdate &&
        !control.ReadString(kUpdate, "unconditional").empty()) {
        result = CheckVersionResult::kUnconditionalUpdate;
    }

    // Read whatever the result is, so the caller sees the server's texts even after a date-based
    // or unconditional decision.
    newVersionText_ = control.ReadString(kUpdate, "newversion");
    localVersionText_ = ExpandPath(control.ReadString(kUpdate, "localversion"));
    if (result == CheckVersionResult::kNoUpdate) {
        const int newSize = control.ReadInteger(kUpdate, "newsize", 0);
        const int newCheckSum = control.ReadInteger(kUpdate, "newchecksum", -1);
        updateLocalFile_ = LocalPath(localVersionText_);
        // A kind of test applies only when the server describes the file (version, size or
        // checksum) and names the local file to compare against; otherwise the result stays no
        // update.
        const bool described = !newVersionText_.empty() || newSize > 0 || newCheckSum != -1;
        if (described && !localVersionText_.empty()) {
            // The kind reported follows the same precedence IsNewer uses: checksum over size over
            // version.
            if (newCheckSum != -1) {
                result = CheckVersionResult::kChecksumBasedUpdate;
                ReportStatus(status::kChecksumBasedUpdate, {}, stage::kProgress, err::kNone);
            } else if (newSize > 0) {
                result = CheckVersionResult::kSizeBasedUpdate;
                ReportStatus(status::kSizeBasedUpdate, {}, stage::kProgress, err::kNone);
            } else {
                result = CheckVersionResult::kVersionBasedUpdate;
                ReportStatus(status::kVersionBasedUpdate, {}, stage::kProgress, err::kNone);
            }
            std::string newText = newVersionText_;
            std::string localText = localVersionText_;
            const bool newer = IsNewer(newText, localText, newSize, newCheckSum);
            if (newer) {
                ReportStatus(status::kNewVersionFound, newText, stage::kUpdateFound, err::kNone);
            } else {
                ReportStatus(status::kNoNewVersion, {}, stage::kNoUpdate, err::kNone);
            }
            // Only a version-based check keeps the normalized texts; the checksum and size checks
            // leave the server's raw texts in place.
            if (result == CheckVersionResult::kVersionBasedUpdate) {
                newVersionText_ = newText;
                localVersionText_ = localText;
            }
            if (!newer) {
                result = CheckVersionResult::kNoUpdate;
            }
        }
    }

    // The host gets the verdict so far in `allow`, and its answer replaces the result. Any
    // approval becomes kCustomValidated, which drops the specific kind of update found.
    if (OnCustomValidate) {
        bool allow = result != CheckVersionResult::kNoUpdate;
        OnCustomValidate(*this, control.ReadString("custom", "validatemsg"),
                         control.ReadString("custom", "validateparam"), allow);
        result = allow ? CheckVersionResult::kCustomValidated : CheckVersionResult::kNoUpdate;
    }
    return result;
}

bool TWebUpdate::IsApplicationComponent(const std::string& fileName) const {
    return webupdate::plan::IsApplicationComponent(applicationComponents_, fileName);
}

int TWebUpdate::BuildFileList() {
    const auto controlIndex = LoadControlFile();
    const webupdate::format::ProfileFile& control = *controlIndex;
    fileList_.Clear();
    const int count = control.ReadInteger("files", "count", 0);
    if (count > 0) {
        ReportStatus(status::kFileUpdateInstruction, {}, stage::kProgress, err::kNone);
    }
    // One entry per number up to the count, as the control file's author
    // numbered them: a gap gives an empty entry (which fails as any empty entry
    // does) and later sections still count. The count comes from the server,
    // so the sections actually present bound the work: never past the highest
    // numbered file section, never more entries than the file has sections.
    const std::size_t bound = std::min(
        control.SectionCount(), static_cast<std::size_t>(control.HighestNumberedSection("file")));
    // Example: count 50 in a file with 12 sections whose highest file section is file7 gives last
    // = 7; a negative count gives 0 entries.
    const int last =
        static_cast<int>(std::min(static_cast<std::size_t>(std::max(count, 0)), bound));
    for (int i = 1; i <= last; ++i) {
        const std::string section = "file" + std::to_string(i);
        TFileDescription& entry = fileList_.Add();
        entry.SetURL(ExpandPrefixes(control.ReadString(section, "url")));
        entry.SetLocalVersion(ExpandPath(control.ReadString(section, "localversion")));
        entry.SetNewVersion(control.ReadString(section, "newversion"));
        entry.SetNewSize(control.ReadInteger(section, "newsize", 0));
        entry.SetNewCheckSum(control.ReadInteger(section, "newchecksum", -1));
        entry.SetNewCustomVer(control.ReadString(section, "customversion"));
        entry.SetNewDate(control.ReadString(section, "date"));
        entry.SetNewTime(control.ReadString(section, "time"));
        entry.SetDescription(control.ReadString(section, "descr"));
        entry.SetSha256(control.ReadString(section, "sha256"));
        std::string targetDir = ExpandPath(control.ReadString(section, "targetdir"));
        // A non-empty target directory always ends with '/'.
        if (!targetDir.empty() && targetDir.back() != '/') {
            targetDir += '/';
        }
        entry.SetTargetDir(std::move(targetDir));
        entry.SetCompressed(control.ReadFlag(section, "compressed"));
        entry.SetFileSize(control.ReadInteger(section, "filesize", 0));
        entry.SetMandatory(control.ReadFlag(section, "mandatory"));
        entry.SetHidden(control.ReadFlag(section, "hidden"));
    }
    return fileList_.Count();
}

int TWebUpdate::CheckFileList() {
    // The index advances only when an entry is kept, since Delete moves the later entries down
    // into its place.
    for (int i = 0; i < fileList_.Count();) {
        const TFileDescription& entry = fileList_.Items(i);
        bool keep = true;
        // With both a local file and a date, the date decides. The entry is dropped only when the
        // local file's write time can be read and is not earlier than the new date; a local file
        // without a readable time keeps the entry.
        if (!entry.LocalVersion().empty() && !entry.NewDate().empty()) {
            const webupdate::format::CivilTime fresh =
                ParseDateTime(entry.NewDate(), entry.NewTime());
            const auto local = webupdate::FileLastWriteTime(LocalPath(entry.LocalVersion()));
            keep = !(local && !(*local < fresh));
        } else {
            std::string newVersion = entry.NewVersion();
            std::string localVersion = entry.LocalVersion();
            keep = IsNewer(newVersion, localVersion, entry.NewSize(), entry.NewCheckSum());
            // The custom check runs only after the built-in test has found the entry newer and
            // only when a customversion is given, so it can veto an entry but never add one.
            if (keep && OnFileVersionCheck && !entry.NewCustomVer().empty()) {
                bool isNew = true;
                OnFileVersionCheck(*this, entry.NewCustomVer(), entry.LocalVersion(), isNew);
                keep = isNew;
            }
        }
        if (keep) {
            ++i;
        } else {
            fileList_.Delete(i);
        }
    }

    if (OnGetFileList) {
        std::vector<std::string> list;
        for (int i = 0; i < fileList_.Count(); ++i) {
            list.push_back(fileList_.Items(i).Description());
        }
        OnGetFileList(*this, list);
        // Lines and entries pair up by position; an entry whose line the host
        // emptied goes. Entries past the end of a shortened list stay.
        for (int i = std::min(fileList_.Count(), static_cast<int>(list.size())) - 1; i >= 0; --i) {
            if (list[static_cast<size_t>(i)].empty()) {
                fileList_.Delete(i);
            }
        }
    }
    // -1 when nothing is left to fetch, 0 otherwise.
    return fileList_.Count() == 0 ? -1 : 0;
}

}  // namespace spisotek
