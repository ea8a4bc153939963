/*
 * Implements the engine's plumbing outside its update operations: the file list's bookkeeping, the
 * process-wide log name, resolving names against the data folder, and collaborator setters that
 * fall back to process-wide defaults on nullptr. It also holds the control file's bytes and builds
 * the confinement rule. DataFolderPath is the base every relative name resolves against.
 * Confinement combines it with the client's own files, and ProgramInDataFolder and TargetFolders
 * both ask that rule.
 */
#include "webupdate/web_update.h"

#include <algorithm>

#include "platform/file_names.h"
#include "platform/program_folder.h"
#include "platform/read_file.h"
#include "webupdate/file_checks.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/os/file_system.h"
#include "webupdate/os/reachability.h"
#include "webupdate/os/settings_store.h"

namespace spisotek {

namespace {

// One NullUpdateHost, created on first use and shared by every engine without a host of its own.
webupdate::NullUpdateHost& DefaultHost() {
    static webupdate::NullUpdateHost host;
    return host;
}

// Held once for every engine of the process: a name assigned on any engine is
// the name all of them log into.
std::string& SharedLogFileName() {
    // A relative name, so Confinement places the log in the data folder through InDataFolder.
    static std::string name = "WUPDATE.LOG";
    return name;
}

}  // namespace

TFileDescription& TFileList::Add() {
    items_.push_back(std::make_unique<TFileDescription>());
    return *items_.back();
}

void TFileList::Delete(int index) {
    // Checking first means a bad index throws before anything is removed, instead of erasing
    // through an invalid iterator.
    items_.at(static_cast<size_t>(index));  // throws std::out_of_range on a bad index
    items_.erase(items_.begin() + index);
}

void TFileList::Clear() {
    items_.clear();
}

std::int64_t TFileList::TotalSize() const {
    // Summed in 64 bits so that many int sizes cannot overflow the total.
    std::int64_t total = 0;
    for (const auto& item : items_) {
        total += item->FileSize();
    }
    return total;
}

std::int64_t TFileList::DoneSize() const {
    std::int64_t done = 0;
    // The index is clamped: with 3 entries and CurrentIndex 5, all 3 count; a negative index sums
    // nothing.
    const int end = std::min(currentIndex_, Count());
    for (int i = 0; i < end; ++i) {
        done += items_[static_cast<size_t>(i)]->FileSize();
    }
    return done;
}

TWebUpdate::TWebUpdate()
    : updateHost_(&DefaultHost()),
      clock_(&webupdate::os::SystemClock::Instance()),
      fileSystem_(&webupdate::os::RealFileSystem::Instance()),
      settingsStore_(&webupdate::os::QtSettingsStore::Instance()),
      reachability_(&webupdate::os::QtReachability::Instance()) {}

TWebUpdate::~TWebUpdate() = default;

std::string TWebUpdate::LogFileName() {
    return SharedLogFileName();
}

void TWebUpdate::SetLogFileName(std::string value) {
    SharedLogFileName() = std::move(value);
}

void TWebUpdate::SetDataFolder(std::string folder) {
    dataFolder_ = std::move(folder);
}

std::string TWebUpdate::DataFolderPath() const {
    std::string folder = platform::ToSlashes(dataFolder_);
    if (folder.empty() || folder.front() != '/') {
        // A relative folder is taken from where the process runs, once, here.
        const std::string current = platform::CurrentFolder();
        // For example, with the working folder "/home/u": "" or "." gives "/home/u", and "data"
        // gives "/home/u/data"; the slash is added below.
        folder =
            folder.empty() || folder == "." || folder == "./" ? current : current + "/" + folder;
    }
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string TWebUpdate::InDataFolder(const std::string& name) const {
    const std::string path = platform::ToSlashes(name);
    // An absolute name is returned unchecked; keeping it inside the data folder is Confinement's
    // job.
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    if (path.empty() || path == "." || path == "./") {
        return DataFolderPath();
    }
    // Only one leading "./" is dropped: "./log.txt" becomes DataFolderPath() + "log.txt". Other
    // forms, such as "../x", are appended unchanged.
    return DataFolderPath() + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

void TWebUpdate::SetUpdateHost(webupdate::UpdateHost* host) {
    // Passing nullptr restores the default, so the pointer is never null.
    updateHost_ = host != nullptr ? host : &DefaultHost();
}

void TWebUpdate::SetClock(const webupdate::os::Clock* clock) {
    clock_ = clock != nullptr ? clock : &webupdate::os::SystemClock::Instance();
}

void TWebUpdate::SetFileSystem(webupdate::os::FileSystem* fileSystem) {
    fileSystem_ = fileSystem != nullptr ? fileSystem : &webupdate::os::RealFileSystem::Instance();
}

void TWebUpdate::SetSettingsStore(webupdate::os::SettingsStore* store) {
    settingsStore_ = store != nullptr ? store : &webupdate::os::QtSettingsStore::Instance();
}

void TWebUpdate::SetReachability(webupdate::os::Reachability* reachability) {
    reachability_ =
        reachability != nullptr ? reachability : &webupdate::os::QtReachability::Instance();
}

bool TWebUpdate::RestartNeeded() const {
    // A restart needs all three: an application update, no abort, and at least one component
    // downloaded.
    return applicationUpdate_ && !aborted_ && componentDownloaded_;
}

std::shared_ptr<const webupdate::format::ProfileFile> TWebUpdate::LoadControlFile() const {
    if (!control_) {
        return std::make_shared<const webupdate::format::ProfileFile>();
    }
    // Aliasing constructor: the returned ProfileFile pointer shares ownership of the ControlFile,
    // so it stays valid after control_ is replaced.
    return {control_, &control_->Profile()};
}

void TWebUpdate::SetControlBytes(std::string bytes) {
    control_ =
        bytes.empty() ? nullptr : std::make_shared<const webupdate::ControlFile>(std::move(bytes));
}

bool TWebUpdate::SetControlFileCopy(const std::string& path) {
    // Cleared first, so a failed read leaves no control file rather than the previous one.
    control_.reset();
    if (path.empty()) {
        return true;
    }
    // The size is checked before reading, so an oversized file is never loaded. It is checked
    // again after reading, in case the file changed in between.
    if (webupdate::LocalFileSize(path) > webupdate::ControlFile::kMaxBytes) {
        return false;
    }
    std::optional<std::string> bytes = platform::ReadWholeFile(path);
    if (!bytes || static_cast<std::int64_t>(bytes->size()) > webupdate::ControlFile::kMaxBytes) {
        return false;
    }
    SetControlBytes(std::move(*bytes));
    return true;
}

webupdate::confine::Confinement TWebUpdate::Confinement() const {
    std::vector<std::string> own{InDataFolder(LogFileName())};
    for (const webupdate::os::SettingsKey& key : {AcceptedDatesKey(), LastURLKey()}) {
        // A key with an empty name is not passed to the store; only a non-empty file name is
        // added.
        if (std::string file = key.key.empty() ? std::string() : settingsStore_->FileName(key);
            !file.empty()) {
            own.push_back(std::move(file));
        }
    }
    return webupdate::confine::Confinement(DataFolderPath(), std::move(own));
}

bool TWebUpdate::ProgramInDataFolder() const {
    if (programFolder_.empty()) {
        return true;
    }
    // An empty ProgramFolder returns true above, before this rule is built.
    const webupdate::confine::Confinement rule = Confinement();
    const webupdate::confine::Resolution program = rule.Folder(programFolder_);
    // True only when the folder resolves under the rule and is the data folder itself.
    return program && program.path == rule.DataFolder();
}

std::vector<std::string> TWebUpdate::TargetFolders() const {
    const webupdate::confine::Confinement rule = Confinement();
    // The data folder always comes first; DataFolderPath stands in when the rule gives no data
    // folder.
    std::vector<std::string> folders{rule.DataFolder().empty() ? DataFolderPath()
                                                               : rule.DataFolder()};
    for (int i = 0; i < fileList_.Count(); ++i) {
        const webupdate::confine::Resolution folder = rule.Folder(fileList_.Items(i).TargetDir());
        // Folders the rule refuses are left out. Duplicates keep the first-seen order.
        if (folder && std::find(folders.begin(), folders.end(), folder.path) == folders.end()) {
            folders.push_back(folder.path);
        }
    }
    return folders;
}

}  // namespace spisotek
