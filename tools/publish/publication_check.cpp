/*
 * Checks a staged control file by reading it back through real client update engines before it is
 * served. First the program-update entries and the what's-new and licence addresses are read back
 * with the profile reader. Then up to three simulated clients run in subfolders of one
 * ScratchFolder: one holding nothing, one holding every file dated `now`, and, when given, one
 * holding the previous publication's files. AskClient runs each engine, and CheckEntries compares
 * the entries it keeps with the expected indexes into publication.files. Any mismatch leaves
 * through Differs as a PublishError.
 */
#include "tools/publish/publication_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "app/settings/main_window_settings.h"
#include "platform/cp1250.h"
#include "platform/error_text.h"
#include "tools/publish/publish_error.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/web_update.h"

namespace spisotek::publish {

namespace {

// An engine configured as a client's, on a chosen client folder, so that several clients can be
// asked in turn.
class ClientEngine : public TWebUpdate {
  public:
    // The client folder is set after the program's settings are applied, so it is the last folder
    // given to the engine.
    explicit ClientEngine(const std::string& clientFolder) {
        app::ApplyMainWindowSettings(*this);
        SetDataFolder(clientFolder);
    }
};

// A private folder for the client folders, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        // TMPDIR is used only when set and non-empty, otherwise /tmp. mkdtemp fills in the XXXXXX
        // in place, which is why `pattern` is the folder's path afterwards.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/spisotek-check-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw PublishError(pattern + ": cannot make a folder to check the publication in: " +
                               platform::SystemErrorText(errno));
        }
        path_ = pattern;
    }
    // The error_code overload does not throw, so removal can run while a PublishError is already
    // leaving CheckPublication.
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Sub(const std::string& name) const {
        const std::string path = path_ + "/" + name;
        // Returns false without error if the folder already exists; other failures throw
        // std::filesystem::filesystem_error, not PublishError.
        std::filesystem::create_directory(path);
        return path;
    }

  private:
    std::string path_;
};

[[noreturn]] void Differs(const std::string& what) {
    // The text may quote control-file values such as descriptions or URLs, which are Windows-1250,
    // so it is converted for the operator's UTF-8 message.
    throw PublishError("the control file does not read back as published: " +
                       platform::Cp1250ToUtf8(what));
}

// A client file holding nothing but a last-write time: date-based entries look at no more.
void PlaceClientFile(const std::string& folder, const std::string& name, std::time_t when) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw PublishError(path + ": cannot write: " + platform::SystemErrorText(errno));
    }
    // Access and modification times are both set to `when`, in whole seconds. The descriptor is
    // closed before the result is acted on, so a failure does not leak it.
    const timespec times[2] = {{when, 0}, {when, 0}};
    const bool dated = ::futimens(fd, times) == 0;
    ::close(fd);
    if (!dated) {
        throw PublishError(path + ": cannot set its time: " + platform::SystemErrorText(errno));
    }
}

// System time of a local wall-clock reading.
std::time_t SystemTime(webupdate::format::CivilTime civil) {
    const webupdate::format::CivilFields f = webupdate::format::SplitCivilTime(civil);
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so a year field of 2001 with month 1 becomes 101
    // and 0.
    t.tm_year = f.year - 1900;
    t.tm_mon = f.month - 1;
    t.tm_mday = f.day;
    t.tm_hour = f.hour;
    t.tm_min = f.minute;
    t.tm_sec = f.second;
    // -1 lets mktime decide whether daylight saving applies on that day rather than assuming
    // either.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Asks the engine for a client folder; gives the CheckVersion result and leaves the kept
// entries in the engine.
int AskClient(ClientEngine& engine, const std::string& controlPath, const Publication& publication,
              const std::string& client) {
    // A copy the engine cannot take counts as a difference, labelled with the client it was asked
    // for.
    if (!engine.SetControlFileCopy(controlPath)) {
        Differs(client + ": the control file cannot be read");
    }
    // Callers treat 6 as an offered update and 7 as nothing to offer.
    const int offered = engine.CheckVersion();
    const int built = engine.BuildFileList();
    // Before filtering, the built list must hold one entry per published file, so every file
    // section of the control file has to be understood.
    if (built != static_cast<int>(publication.files.size())) {
        Differs(client + ": " + std::to_string(built) + " file entries instead of " +
                std::to_string(publication.files.size()));
    }
    engine.CheckFileList();
    return offered;
}

// `expected` holds indexes into publication.files in the order the engine's kept list must show
// them. Entry i is compared with publication.files[expected[i]].
void CheckEntries(const ClientEngine& engine, const Publication& publication,
                  const std::vector<size_t>& expected, const std::string& clientFolder,
                  const std::string& client) {
    const TFileList& list = engine.FileList();
    if (list.Count() != static_cast<int>(expected.size())) {
        Differs(client + ": " + std::to_string(list.Count()) +
                " files would be fetched instead of " + std::to_string(expected.size()));
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const PublishedFile& file = publication.files[expected[i]];
        const TFileDescription& entry = list.Items(static_cast<int>(i));
        const std::string name = file.localName;
        if (entry.URL() != FileUrl(publication, file.storedName)) {
            Differs(client + ": " + name + " would be fetched from " + entry.URL());
        }
        std::error_code error;
        // equivalent matches different spellings of the same folder. An error from it yields
        // false, which also counts as a difference.
        if (!std::filesystem::equivalent(entry.TargetDir(), clientFolder, error)) {
            Differs(client + ": " + name + " would be stored in " + entry.TargetDir());
        }
        // No published file is hidden, so any hidden entry differs.
        if (entry.Compressed() != file.compressed || entry.Mandatory() != file.mandatory ||
            entry.Hidden() || entry.FileSize() != file.storedSize ||
            entry.Description() != file.descr) {
            Differs(client + ": " + name + " reads back with other flags, size or description");
        }
    }
}

}  // namespace

void CheckPublication(const std::string& controlPath, const Publication& publication,
                      const std::optional<Publication>& previous, std::time_t now) {
    const auto control = webupdate::format::ProfileFile::Load(controlPath);
    if (!control) {
        Differs(controlPath + " cannot be read");
    }
    // The program update must be flagged exactly when appName is non-empty, with the same name and
    // components text.
    if (control->ReadString("application", "appname") != publication.appName ||
        control->ReadFlag("application", "appupdate") != !publication.appName.empty() ||
        control->ReadString("application", "appcomps") != publication.appComponents) {
        Differs("the program update");
    }
    // Each text's file key must be empty when no text is published, and otherwise its full
    // address.
    for (const auto& [section, name] :
         {std::pair<const char*, const std::string&>{"whatsnew", publication.whatsNewName},
          {"eula", publication.eulaName}}) {
        const std::string url = control->ReadString(section, "file");
        if (url != (name.empty() ? std::string() : FileUrl(publication, name))) {
            Differs(std::string("the ") + section + " text");
        }
    }

    // The three engines live in inner blocks, so they are gone before the scratch folder is
    // removed on return or throw.
    ScratchFolder scratch;
    std::vector<size_t> all;
    for (size_t i = 0; i < publication.files.size(); ++i) {
        all.push_back(i);
    }

    {
        const std::string empty = scratch.Sub("empty");
        ClientEngine engine(empty);
        // With no files, the update must be offered and every file listed in publication order.
        if (AskClient(engine, controlPath, publication, "a client without data") != 6) {
            Differs("a client without data would not be offered the update");
        }
        if (engine.UpdateDescription() != publication.descr) {
            Differs("the update's description");
        }
        CheckEntries(engine, publication, all, empty, "a client without data");
    }
    {
        const std::string current = scratch.Sub("current");
        for (const PublishedFile& file : publication.files) {
            // Every file is written with the time `now`, so this client must count as having the
            // update and fetch none.
            PlaceClientFile(current, file.localName, now);
        }
        ClientEngine engine(current);
        if (AskClient(engine, controlPath, publication, "an updated client") != 7) {
            Differs("a client that has the update would be offered it again");
        }
        CheckEntries(engine, publication, {}, current, "an updated client");
    }
    if (previous) {
        // A client that fetched the previous publication when it appeared.
        const std::string earlier = scratch.Sub("previous");
        std::set<std::string> present;
        for (const PublishedFile& file : previous->files) {
            // A client that fetched each file when the previous update appeared holds it dated by
            // the later of the update's date and the file's own.
            PlaceClientFile(earlier, file.localName,
                            SystemTime(std::max(previous->date, file.date)));
            present.insert(file.localName);
        }
        std::vector<size_t> changed;
        for (size_t i = 0; i < publication.files.size(); ++i) {
            const PublishedFile& file = publication.files[i];
            // A file is expected when it changed or the previous publication lacked it. For
            // example, with previous files a and b and new files a (same), b (changed) and c, the
            // expected indexes are 1 and 2.
            if (file.changed || present.count(file.localName) == 0) {
                changed.push_back(i);
            }
        }
        ClientEngine engine(earlier);
        const int offered =
            AskClient(engine, controlPath, publication, "a client of the previous publication");
        // An update must be offered exactly when at least one file is expected.
        if ((offered == 6) != !changed.empty()) {
            Differs(
                "a client of the previous publication would be told wrongly whether there is an "
                "update");
        }
        CheckEntries(engine, publication, changed, earlier, "a client of the previous publication");
    }
}

}  // namespace spisotek::publish
