/*
 * Routes an update engine's file operations: a change aimed inside the data folder goes through
 * the transaction, and everything else goes to the inner file system unchanged. InDataFolder makes
 * that choice by turning a path into a name relative to the data folder. Temp files asked for
 * there are made in the transaction's folder and remembered both by descriptor and by path. Their
 * writes are then charged, their closes and syncs noted, and a rename of one into the data folder
 * is adopted as a new copy rather than kept as a moved file. Note records the errno of the first
 * failing change for Failed and FirstError.
 */
#include "webupdate/transaction/transaction_file_system.h"

#include <cerrno>
#include <filesystem>

namespace spisotek::webupdate::transaction {

// The path must begin with the data folder's text, which ends in "/". The rest is normalized
// lexically, and any trailing "/" is dropped. With data "/d/", "/d" gives "", "/d/a/./b/" gives
// "a/b", and "/d/x/../y" gives "y". A result beginning with ".." or with kFolderName counts as
// outside.
std::optional<std::string> TransactionFileSystem::InDataFolder(const std::string& path) const {
    const std::string& data = transaction_.DataFolder();
    std::string candidate = path;
    if (candidate + "/" == data) {
        return std::string();
    }
    if (candidate.rfind(data, 0) != 0) {
        return std::nullopt;
    }
    std::string relative =
        std::filesystem::path(candidate.substr(data.size())).lexically_normal().string();
    while (!relative.empty() && relative.back() == '/') {
        relative.pop_back();
    }
    if (relative == ".") {
        return std::string();
    }
    if (relative.rfind("..", 0) == 0 || relative.rfind(kFolderName, 0) == 0) {
        return std::nullopt;
    }
    return relative;
}

// Only the first failure's errno is kept, and later failures do not overwrite it. The value passed
// in is returned, so a call can be wrapped in place.
bool TransactionFileSystem::Note(bool ok) {
    if (!ok && !failed_) {
        failed_ = true;
        firstError_ = errno;
    }
    return ok;
}

std::optional<os::TempFile> TransactionFileSystem::CreateTempFile(const std::string& directory) {
    // An empty directory is tested as "./".
    if (!InDataFolder(directory.empty() ? "./" : directory)) {
        return inner_.CreateTempFile(directory);
    }
    // Made where the transaction keeps its new copies, so a run cut short
    // leaves nothing beside the targets.
    auto temp = inner_.CreateTempFile(transaction_.Folder());
    if (!Note(temp.has_value())) {
        return std::nullopt;
    }
    // The descriptor marks writes to be charged, and the path marks the file as the transaction's
    // own for Rename and Remove.
    stagedDescriptors_.insert(temp->fd);
    staged_.insert(temp->path);
    return temp;
}

bool TransactionFileSystem::WriteAll(int fd, const char* data, std::size_t size) {
    if (stagedDescriptors_.count(fd) == 0) {
        return inner_.WriteAll(fd, data, size);
    }
    // Charge runs first, so a write past the allowance fails with ENOSPC before any byte reaches
    // the file.
    return Note(transaction_.Charge(size) && inner_.WriteAll(fd, data, size));
}

bool TransactionFileSystem::Close(int fd) {
    // Erasing on close keeps a later file that reuses the same descriptor number from being
    // charged.
    if (stagedDescriptors_.erase(fd) != 0) {
        return Note(inner_.Close(fd));
    }
    return inner_.Close(fd);
}

bool TransactionFileSystem::Rename(const std::string& from, const std::string& to) {
    const auto target = InDataFolder(to);
    // A target outside the data folder, or the data folder itself, passes straight through.
    if (!target || target->empty()) {
        return inner_.Rename(from, to);
    }
    const bool ours = staged_.erase(from) != 0;
    // A staged temp file is untracked once renamed, and it is placed as a new copy rather than
    // kept as a moved file.
    if (const auto source = InDataFolder(from); source && !source->empty() && !ours) {
        // One of the folder's files moved to another name: kept first, so
        // a rollback brings it back where it was.
        if (!Note(transaction_.KeepForMove(*source))) {
            return false;
        }
    }
    if (transaction_.Adopt(from, *target)) {
        return true;
    }
    // Adopt reports EXDEV before anything changed, so for a foreign file this is not noted as a
    // failure. For a staged file of the transaction it is one.
    if (errno == EXDEV && !ours) {
        return false;  // the caller copies it in through a temp file of ours
    }
    return Note(false);
}

bool TransactionFileSystem::Remove(const std::string& path) {
    // A staged temp file is not a file of the data folder, so removing it keeps nothing.
    if (staged_.erase(path) != 0) {
        return inner_.Remove(path);
    }
    const auto target = InDataFolder(path);
    if (!target || target->empty()) {
        return inner_.Remove(path);
    }
    // A missing file is no failure of the update's (errno stays ENOENT for the caller).
    const auto status = inner_.Status(path);
    if (!status) {
        return false;
    }
    return Note(transaction_.RemoveFile(*target));
}

std::optional<std::vector<std::string>> TransactionFileSystem::List(const std::string& folder) {
    return inner_.List(folder);
}

int TransactionFileSystem::OpenForAppend(const std::string& path) {
    // The engine's log keeps its lines whatever becomes of the update.
    return inner_.OpenForAppend(path);
}

std::optional<std::string> TransactionFileSystem::Read(const std::string& path, std::size_t limit) {
    return inner_.Read(path, limit);
}

bool TransactionFileSystem::MakeFolder(const std::string& path) {
    const auto folder = InDataFolder(path);
    if (!folder || folder->empty()) {
        return inner_.MakeFolder(path);
    }
    return Note(transaction_.MakeFolder(*folder));
}

bool TransactionFileSystem::Sync(int fd) {
    if (stagedDescriptors_.count(fd) != 0) {
        return Note(inner_.Sync(fd));
    }
    return inner_.Sync(fd);
}

std::optional<os::FileInfo> TransactionFileSystem::Status(const std::string& path) {
    return inner_.Status(path);
}

bool TransactionFileSystem::HardLink(const std::string& existing, const std::string& name) {
    if (InDataFolder(name)) {
        errno = EPERM;  // a second name the journal could not undo
        return Note(false);
    }
    return inner_.HardLink(existing, name);
}

bool TransactionFileSystem::MakeSymbolicLink(const std::string& contents, const std::string& name) {
    // Refused and noted like HardLink.
    if (InDataFolder(name)) {
        errno = EPERM;
        return Note(false);
    }
    return inner_.MakeSymbolicLink(contents, name);
}

std::optional<std::string> TransactionFileSystem::ReadSymbolicLink(const std::string& path) {
    return inner_.ReadSymbolicLink(path);
}

bool TransactionFileSystem::RemoveFolder(const std::string& path) {
    // Folder removal inside the data folder is refused and noted as a failure.
    if (InDataFolder(path)) {
        errno = EPERM;
        return Note(false);
    }
    return inner_.RemoveFolder(path);
}

bool TransactionFileSystem::SetMode(const std::string& path, unsigned mode) {
    return inner_.SetMode(path, mode);
}

bool TransactionFileSystem::SyncPath(const std::string& path) {
    return inner_.SyncPath(path);
}

std::optional<std::uint64_t> TransactionFileSystem::FreeSpace(const std::string& path) {
    return inner_.FreeSpace(path);
}

}  // namespace spisotek::webupdate::transaction
