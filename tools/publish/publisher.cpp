#include "tools/publish/publisher.h"

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "platform/cp1250.h"
#include "platform/error_text.h"
#include "tools/publish/control_text.h"
#include "tools/publish/directory_files.h"
#include "tools/publish/publication_check.h"
#include "tools/publish/publish_error.h"
#include "tools/publish/signing.h"
#include "tools/publish/site_folder.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::publish {

namespace {

// What the served control file says about one file, and where the site keeps it.
struct ServedFile {
    std::string storedName;
    bool compressed = false;
    std::optional<std::string> path;
    webupdate::format::CivilTime date;
    bool hasTime = false;
};

struct Previous {
    Publication publication;                  // only what the client-side check needs
    std::map<std::string, ServedFile> files;  // by local name
};

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw PublishError(path + ": cannot read: " + platform::SystemErrorText(errno));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw PublishError(path + ": cannot read: " + platform::SystemErrorText(errno));
    }
    return bytes;
}

std::string AfterLastSeparator(const std::string& text) {
    const auto at = text.find_last_of("/\\");
    return at == std::string::npos ? text : text.substr(at + 1);
}

std::optional<webupdate::format::CivilTime> ReadDate(const webupdate::format::ProfileFile& control,
                                                     const std::string& section, bool& hasTime) {
    const auto date = webupdate::format::ParseDateText(
        control.ReadString(section, "date"), "dd/mm/yyyy", '/', webupdate::format::CivilTime{});
    if (!date) {
        return std::nullopt;
    }
    const std::string timeText = control.ReadString(section, "time");
    const auto seconds = webupdate::format::ParseTimeText(timeText, "hh:nn:ss", ':');
    hasTime = seconds.has_value();
    return webupdate::format::CivilTime{date->seconds + seconds.value_or(0)};
}

// The publication the site serves now, as far as it can be read; nothing when there is none
// or it does not date its update.
std::optional<Previous> ReadPrevious(const SiteFolder& site) {
    const auto control = site.ServedControl();
    if (!control) {
        return std::nullopt;
    }
    Previous previous;
    bool hasTime = false;
    const auto date = ReadDate(*control, "update", hasTime);
    if (!date) {
        return std::nullopt;
    }
    previous.publication.date = *date;
    previous.publication.hasTime = hasTime;
    const int count = control->ReadInteger("files", "count", 0);
    for (int i = 1; i <= count && control->HasSection("file" + std::to_string(i)); ++i) {
        const std::string section = "file" + std::to_string(i);
        const std::string url = control->ReadString(section, "url");
        const std::string localName =
            AfterLastSeparator(control->ReadString(section, "localversion"));
        ServedFile served;
        served.storedName = AfterLastSeparator(url);
        served.compressed = control->ReadFlag(section, "compressed");
        served.path = site.ServedFile(url);
        const auto fileDate = ReadDate(*control, section, served.hasTime);
        if (localName.empty() || !fileDate) {
            continue;
        }
        served.date = *fileDate;
        PublishedFile file;
        file.localName = localName;
        file.date = *fileDate;
        previous.publication.files.push_back(file);
        previous.files.emplace(localName, std::move(served));
    }
    return previous;
}

// The name the classic tools give a compressed file: its last character becomes "_" and is
// kept in the header, from which expansion restores it.
std::string CompressedName(const std::string& name) {
    return name.substr(0, name.size() - 1) + "_";
}

// The names the --components text lists, separated by blanks, commas or semicolons.
std::vector<std::string> ComponentNames(const std::string& text) {
    std::vector<std::string> names;
    std::string current;
    for (char c : text + " ") {
        if (c == ' ' || c == '\t' || c == ',' || c == ';') {
            if (!current.empty()) {
                names.push_back(AfterLastSeparator(current));
            }
            current.clear();
        } else {
            current += c;
        }
    }
    return names;
}

// A what's-new or licence text, stored under its own name beside the files.
std::string TextFileName(const std::string& path, const char* option) {
    const std::string name = AfterLastSeparator(path);
    if (!IsPlainFileName(name)) {
        throw PublishError(path + ": " + option +
                           " names a file whose name holds more than ASCII letters, digits, "
                           "\".\", \"_\" and \"-\"");
    }
    return name;
}

std::string TextFileBytes(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    // Clients show these texts as Windows-1250; a UTF-8 text is converted on the way.
    return LooksLikeUtf8Text(bytes) ? Utf8ToCp1250Strict(bytes, path) : bytes;
}

std::string DateText(webupdate::format::CivilTime time, bool hasTime) {
    return webupdate::format::FormatCivilTime(time, hasTime ? "dd/mm/yyyy hh:nn:ss" : "dd/mm/yyyy",
                                              '/', ':');
}

}  // namespace

PublishResult Publish(const PublishOptions& options, std::time_t now) {
    const webupdate::format::CivilTime clock = webupdate::format::CivilFromSystemTime(now);
    // A key that cannot be used must stop the publication before anything is staged.
    const std::optional<SigningKey> key =
        options.signKey.empty() ? std::nullopt : std::optional(LoadSigningKey(options.signKey));
    Publication publication;
    publication.baseUrl = options.baseUrl;
    publication.descr = Utf8ToCp1250Strict(options.descr, "--descr");
    ProfileValue(publication.descr, "--descr");

    webupdate::format::CivilTime date = clock;
    bool hasTime = true;
    if (options.date) {
        const auto given =
            webupdate::format::ParseDateText(*options.date, "dd/mm/yyyy", '/', clock);
        if (!given || options.date->size() != 10) {
            throw PublishError("--date: \"" + *options.date + "\" is not a date dd/mm/yyyy");
        }
        if (clock < *given) {
            // Clients would fetch the changed files again at every update until that day.
            throw PublishError("--date: " + *options.date + " lies in the future");
        }
        date = *given;
        hasTime = false;
    }

    const std::vector<SourceFile> sources =
        CollectDirectoryFiles(options.fromDir, options.extraFiles, options.app);
    CheckDataTables(sources);

    if (!options.app.empty()) {
        publication.appName = sources.back().name;
        publication.appComponents =
            Utf8ToCp1250Strict(options.components.value_or(publication.appName), "--components");
        ProfileValue(publication.appComponents, "--components");
        for (const std::string& component : ComponentNames(publication.appComponents)) {
            bool published = false;
            for (const SourceFile& source : sources) {
                published = published || ::strcasecmp(source.name.c_str(), component.c_str()) == 0;
            }
            if (!published) {
                throw PublishError("--components: \"" + component +
                                   "\" is not among the published files; list it after the "
                                   "options");
            }
        }
    }

    // Names on the server must not meet, whatever the case.
    std::vector<std::string> storedNames;
    auto claim = [&storedNames](const std::string& name, const std::string& path) {
        for (const std::string& taken : storedNames) {
            if (::strcasecmp(taken.c_str(), name.c_str()) == 0) {
                throw PublishError(path + ": would be stored as \"" + name +
                                   "\", a name already taken");
            }
        }
        storedNames.push_back(name);
    };
    for (const SourceFile& source : sources) {
        if (options.compress && source.name.size() < 2) {
            throw PublishError(source.path + ": too short a name to store compressed");
        }
        claim(options.compress ? CompressedName(source.name) : source.name, source.path);
    }
    if (!options.whatsNew.empty()) {
        publication.whatsNewName = TextFileName(options.whatsNew, "--whatsnew");
        claim(publication.whatsNewName, options.whatsNew);
    }
    if (!options.eula.empty()) {
        publication.eulaName = TextFileName(options.eula, "--eula");
        claim(publication.eulaName, options.eula);
    }

    SiteFolder site(options.siteDir);
    const std::optional<Previous> previous = ReadPrevious(site);
    publication.folder = site.NewFolderName(clock);

    bool anyChanged = false;
    for (const SourceFile& source : sources) {
        PublishedFile file;
        file.localName = source.name;
        file.descr = source.descr;
        file.mandatory = source.mandatory;
        file.compressed = options.compress;
        file.storedName = options.compress ? CompressedName(source.name) : source.name;
        std::string stored = ReadWholeFile(source.path);
        if (options.compress) {
            stored = webupdate::CompressSzdd(stored, source.name.back());
        }
        if (stored.size() > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw PublishError(source.path + ": larger than the 2 GiB a client can be told of");
        }
        file.storedSize = static_cast<std::int64_t>(stored.size());
        file.sha256 = key ? Sha256Hex(stored) : std::string();
        file.date = date;
        file.hasTime = hasTime;
        if (previous) {
            const auto served = previous->files.find(source.name);
            if (served != previous->files.end() && served->second.path &&
                served->second.storedName == file.storedName &&
                served->second.compressed == file.compressed &&
                ReadWholeFile(*served->second.path) == stored) {
                file.changed = false;
                file.date = served->second.date;
                file.hasTime = served->second.hasTime;
            }
        }
        anyChanged = anyChanged || file.changed;
        site.Stage(file.storedName, stored);
        publication.files.push_back(std::move(file));
    }
    if (previous && anyChanged && !(previous->publication.date < date)) {
        // A changed file dated no later than the previous update would never reach the
        // clients that have that update.
        throw PublishError("the publication date " + DateText(date, hasTime) +
                           " must be later than the previous publication's " +
                           DateText(previous->publication.date, previous->publication.hasTime));
    }

    // The update as a whole is as new as its newest file, and a client has it when its copy
    // of that file is at least as new: a data table when one qualifies, since every client
    // must take those.
    const PublishedFile* newest = nullptr;
    for (const PublishedFile& file : publication.files) {
        if (newest == nullptr || newest->date < file.date ||
            (newest->date == file.date && !newest->mandatory && file.mandatory)) {
            newest = &file;
        }
    }
    publication.date = newest->date;
    publication.hasTime = newest->hasTime;
    publication.updateLocalFile = newest->localName;

    if (!publication.whatsNewName.empty()) {
        const std::string bytes = TextFileBytes(options.whatsNew);
        publication.whatsNewSha256 = key ? Sha256Hex(bytes) : std::string();
        site.Stage(publication.whatsNewName, bytes);
    }
    if (!publication.eulaName.empty()) {
        const std::string bytes = TextFileBytes(options.eula);
        publication.eulaSha256 = key ? Sha256Hex(bytes) : std::string();
        site.Stage(publication.eulaName, bytes);
    }

    const std::string staged = site.StageControlFile(ControlFileText(publication));
    std::optional<Publication> previousForCheck;
    if (previous) {
        previousForCheck = previous->publication;
    }
    CheckPublication(staged, publication, previousForCheck, now);
    // The control file goes into service first, its signature right after: a client reads
    // the control file before the signature, so only one that reads both between the two
    // renames, or one on each side of them, sees a pair that does not match, and it refuses
    // that update rather than installing anything unverified.
    const std::string served =
        options.siteDir + (options.siteDir.back() == '/' ? "" : "/") + kSitePath + "/";
    std::optional<StagedSignature> signature;
    if (key) {
        signature.emplace(served, kControlFileName, SignatureFileText(*key, ReadWholeFile(staged)));
    }
    site.Commit(publication.folder, Retention{now, options.keepMinutes});
    bool signatureWithdrawn = false;
    if (signature) {
        signature->Serve();
    } else {
        // The old signature covers another control file: left in place, every client with the
        // operator's key would refuse this publication and all later unsigned ones as forged.
        signatureWithdrawn =
            site.WithdrawSignature(std::string(kControlFileName) + kSignatureSuffix);
    }

    PublishResult result;
    result.signatureWithdrawn = signatureWithdrawn;
    result.publication = std::move(publication);
    result.controlPath = options.siteDir + (options.siteDir.back() == '/' ? "" : "/") + kSitePath +
                         "/" + kControlFileName;
    return result;
}

}  // namespace spisotek::publish
