/*
 * Carries out the local-file side of FileTransfer and the steps every transport shares.
 * DownloadFileTo sends a kFile transport to DownloadByCopy and any other to DownloadNetwork. A
 * copy goes block by block into an owned temp file, is offered to the settings' acceptDownload
 * check, and replaces its target in one rename through StoreTemp; Expand then unpacks it when the
 * caller marked it compressed. FetchByCopy reads a local file into memory instead, under the
 * download ceiling. Both copy loops report progress, poll cancel and pump events through the host
 * once per block, and leave the cancel outcome in aborted_.
 */
#include "webupdate/transfer/file_transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/ascii.h"
#include "platform/file_names.h"
#include "platform/read_file.h"
#include "webupdate/inout_error.h"
#include "webupdate/os/replacing_file.h"
#include "webupdate/status_codes.h"
#include "webupdate/transfer/expand.h"
#include "webupdate/transfer/names.h"
#include "webupdate/transfer/temp_file.h"

namespace spisotek::webupdate::transfer {

namespace {

// The copy's source descriptor, closed on every way out.
struct SourceFile {
    // Set to -1 once closed, so Close can run early and again in the destructor without closing
    // twice.
    int fd;
    ~SourceFile() { Close(); }
    void Close() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

}  // namespace

bool FileTransfer::DownloadFile(Connection* connection, const std::string& address,
                                const std::string& targetDirectory, bool compressed,
                                const std::string& ftpDirectory) {
    // Nothing is inserted between the converted directory and the file name, so targetDirectory
    // needs its own trailing separator.
    return DownloadFileTo(connection, address,
                          platform::ToSlashes(targetDirectory) + host_.FileNameFromURL(address),
                          compressed, ftpDirectory);
}

bool FileTransfer::DownloadFileTo(Connection* connection, const std::string& address,
                                  const std::string& target, bool compressed,
                                  const std::string& ftpDirectory) {
    if (settings_.transport == Transport::kFile) {
        return DownloadByCopy(address, target, compressed);
    }
    return DownloadNetwork(connection, address, target, compressed, ftpDirectory);
}

void FileTransfer::DeleteTemp(OwnedTempFile& temp) {
    if (!temp.Remove()) {
        host_.WriteLogLine(UnableToDeleteLine(temp.Path()));
    }
}

bool FileTransfer::StoreTemp(const std::string& tempPath, const std::string& target) {
    if (!ReplaceFile(Fs(), tempPath, target)) {
        host_.WriteLogLine(UnableToRenameLine(tempPath, target));
        // Logged and noted as kCannotWrite, so the host learns why the transfer failed even though
        // the data itself arrived.
        host_.NoteFailure({FailureCause::kCannotWrite});
        return false;
    }
    return true;
}

void FileTransfer::RefuseTooLarge(const std::string& address) {
    host_.WriteLogLine("Download refused: " + address + " is larger than " +
                       std::to_string(settings_.downloadCeilingBytes) + " bytes");
    host_.NoteFailure({FailureCause::kTooLarge});
}

std::string FileTransfer::SourcePath(const std::string& address) const {
    std::string source = platform::ToSlashes(address);
    // Only a relative address is joined to localFolder, with no separator added, so localFolder
    // must end in one: "/srv/" and "a.cab" give "/srv/a.cab". An absolute or empty address stays
    // as it is.
    if (!settings_.localFolder.empty() && !source.empty() && source.front() != '/') {
        source = settings_.localFolder + source;
    }
    return source;
}

bool FileTransfer::Expand(const std::string& target, bool copied) {
    const std::string upper = platform::ToUpperAscii(target);
    // A copied file counts as a cabinet when ".CAB" appears anywhere in its uppercased path, a
    // network download only when that is its extension: "data.cab.bak" is a cabinet when copied
    // but not when downloaded.
    const bool cabinet =
        copied ? upper.find(".CAB") != std::string::npos : UpperExtension(target) == ".CAB";
    if (!cabinet) {
        const ExpandResult result = ExpandCompressedFile(target, Fs(), settings_.confinement);
        // kNotCompressed is success: the stored file is used as it came.
        if (result == ExpandResult::kExpanded || result == ExpandResult::kNotCompressed) {
            return true;
        }
        // Nothing was installed: the compressed file must not stay behind as if it were.
        host_.WriteLogLine("Unable to expand file " + target +
                           (result == ExpandResult::kRefused
                                ? ": the name it expands to is refused"
                                : ": its compressed data is damaged or cannot be written"));
    } else {
        if (copied) {
            host_.ReportStatus(status::kExtractCopiedCabinet, target, stage::kProgress, err::kNone);
        }
        const bool extracted =
            ExtractCabinet(target, os::FolderOf(target), Fs(), settings_.confinement) == 0;
        if (extracted) {
            if (!settings_.keepIntermediateFiles) {
                Fs().Remove(target);
            }
            return true;
        }
        host_.WriteLogLine("Unable to extract cabinet " + target +
                           ": it is damaged or one of its files is refused");
    }
    // Every failed expansion or extraction ends here: kBadArchive is noted and the stored file
    // removed.
    host_.NoteFailure({FailureCause::kBadArchive});
    Fs().Remove(target);
    return false;
}

bool FileTransfer::DownloadByCopy(const std::string& address, const std::string& target,
                                  bool compressed) {
    host_.ReportStatus(status::kDownload, address, stage::kProgress, err::kNone);
    if (!CopyLocalFile(SourcePath(address), target)) {
        return false;
    }
    host_.FileDownloaded(target);
    // Expansion follows the FileDownloaded announcement; copied=true selects the looser cabinet
    // test and the extract status report.
    return !compressed || Expand(target, true);
}

std::optional<std::string> FileTransfer::FetchByCopy(const std::string& address) {
    host_.ReportStatus(status::kDownload, address, stage::kProgress, err::kNone);
    const std::string source = SourcePath(address);
    SourceFile in{
        ::open(platform::ExistingPath(source).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    // As in CopyLocalFile, the source is opened non-blocking and kept only if it is a regular
    // file; the flag is cleared before reading.
    if (in.fd >= 0 && (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        in.Close();
    }
    if (in.fd < 0) {
        host_.ReportStatus(status::kCopySourceNotFound, source, stage::kNotFound, err::kNotFound);
        return std::nullopt;
    }
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    std::string bytes;
    std::vector<char> buffer(kCopyBlock);
    bool cancel = false;
    for (;;) {
        ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        // The ceiling is checked before appending, so memory never holds more than it: with a
        // ceiling of 20000 and 16384 bytes held, a further 16384-byte read (32768 in all) is
        // refused without being appended. A file exactly at the ceiling passes.
        if (static_cast<std::int64_t>(bytes.size()) + got > settings_.downloadCeilingBytes) {
            RefuseTooLarge(address);
            return std::nullopt;
        }
        bytes.append(buffer.data(), static_cast<size_t>(got));
        // Progress is reported even for the final zero-byte read, so the host sees the full total
        // before the loop ends.
        host_.FileProgress(source, static_cast<std::int64_t>(bytes.size()), info.st_size);
        cancel = host_.ProgressCancel();
        host_.ProcessPendingEvents();
        if (got == 0 || cancel) {
            break;
        }
    }
    aborted_ = cancel;
    // An empty file gives nothing, the same as a failure.
    if (cancel || bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

bool FileTransfer::CopyLocalFile(const std::string& source, const std::string& target) {
    // Only the path strings are compared, so two spellings of the same file pass this check.
    if (source == target) {
        host_.ReportStatus(status::kEqualSourceAndTarget, source, stage::kCopy, err::kEqualFiles);
        return false;
    }
    // Only a regular file is copied: a pipe would block the program and a device could never
    // end. The open itself does not block, so a pipe is refused before anything waits on it.
    SourceFile in{
        ::open(platform::ExistingPath(source).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    if (in.fd >= 0 && (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        in.Close();
    }
    if (in.fd < 0) {
        host_.ReportStatus(status::kCopySourceNotFound, source, stage::kNotFound, err::kNotFound);
        return false;
    }
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    // The length is found by seeking to the end and back; if either seek fails, the zero-length
    // status is reported. The length serves only as the progress total.
    const off_t length = ::lseek(in.fd, 0, SEEK_END);
    if (length < 0 || ::lseek(in.fd, 0, SEEK_SET) != 0) {
        host_.ReportStatus(status::kZeroLengthSource, source, stage::kCopy, err::kZeroLength);
        return false;
    }
    auto temp = OwnedTempFile::Create(Fs(), settings_.tempDirectory);
    if (!temp) {
        return false;
    }
    std::vector<char> buffer(kCopyBlock);
    std::int64_t total = 0;
    bool cancel = false;
    bool broken = false;
    for (;;) {
        // A read error marks the copy broken and is treated as end of data: got becomes 0, so
        // total is unchanged and the loop ends after one last progress report.
        ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            broken = true;
            got = 0;
        }
        // A failed write also marks the copy broken, and total counts only bytes that were
        // written.
        if (got > 0 && !Fs().WriteAll(temp->Fd(), buffer.data(), static_cast<size_t>(got))) {
            broken = true;
        } else {
            total += got;
        }
        // What the host throws ends the copy; the source and the temp file close themselves.
        host_.FileProgress(source, total, length);
        if (host_.ProgressCancel()) {
            cancel = true;
        }
        host_.ProcessPendingEvents();
        if (got == 0 || cancel || broken) {
            break;
        }
    }
    in.Close();
    // A temp file that does not close cleanly counts as a broken copy.
    if (!temp->Close()) {
        broken = true;
    }
    aborted_ = cancel;
    // acceptDownload, when set, inspects the finished temp file before it can replace the target;
    // a refusal discards it just as a cancel does.
    if (cancel || broken || (settings_.acceptDownload && !settings_.acceptDownload(temp->Path()))) {
        DeleteTemp(*temp);
        return false;
    }
    if (!StoreTemp(temp->Path(), target)) {
        // The source is still there, so the copy is not kept.
        DeleteTemp(*temp);
        return false;
    }
    // Keep stops the temp file from removing itself now that the rename has moved it to the
    // target.
    temp->Keep();
    return true;
}

std::optional<std::vector<std::string>> FileTransfer::DownloadText(
    Connection* connection, const std::string& address, const std::string& ftpDirectory) {
    const std::optional<std::string> text = FetchBytes(connection, address, ftpDirectory);
    if (!text) {
        return std::nullopt;
    }
    return SplitLines(*text);
}

}  // namespace spisotek::webupdate::transfer
