#include "webupdate/web_update.h"

#include <algorithm>

#include "platform/file_names.h"
#include "platform/program_folder.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/os/file_system.h"
#include "webupdate/os/reachability.h"
#include "webupdate/os/settings_store.h"

namespace spisotek {

namespace {

webupdate::NullUpdateHost& DefaultHost() {
    static webupdate::NullUpdateHost host;
    return host;
}

// Held once for every engine of the process: a name assigned on any engine is
// the name all of them log into.
std::string& SharedLogFileName() {
    static std::string name = "WUPDATE.LOG";
    return name;
}

}  // namespace

TFileDescription& TFileList::Add() {
    items_.push_back(std::make_unique<TFileDescription>());
    return *items_.back();
}

void TFileList::Delete(int index) {
    items_.at(static_cast<size_t>(index));  // throws std::out_of_range on a bad index
    items_.erase(items_.begin() + index);
}

void TFileList::Clear() {
    items_.clear();
}

std::int64_t TFileList::TotalSize() const {
    std::int64_t total = 0;
    for (const auto& item : items_) {
        total += item->FileSize();
    }
    return total;
}

std::int64_t TFileList::DoneSize() const {
    std::int64_t done = 0;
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
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    if (path.empty() || path == "." || path == "./") {
        return DataFolderPath();
    }
    return DataFolderPath() + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

void TWebUpdate::SetUpdateHost(webupdate::UpdateHost* host) {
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
    return applicationUpdate_ && !aborted_ && componentDownloaded_;
}

std::shared_ptr<const webupdate::format::ProfileFile> TWebUpdate::LoadControlFile() const {
    if (controlFileCopy_.empty()) {
        return std::make_shared<const webupdate::format::ProfileFile>();
    }
    if (!controlIndex_) {
        controlIndex_ = std::make_shared<const webupdate::format::ProfileFile>(
            webupdate::format::ProfileFile::Load(controlFileCopy_)
                .value_or(webupdate::format::ProfileFile{}));
    }
    return controlIndex_;
}

}  // namespace spisotek
