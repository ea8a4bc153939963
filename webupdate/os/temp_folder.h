// The user's private temp folder and the temp files made in it.
//
// Files that must not be seen, replaced or blocked by other users of the
// machine (the control-file copy, the helper's files, the wizard's memo
// files, the what's-new text) live in a folder only this user can enter:
// "$XDG_RUNTIME_DIR/spisotek" when that variable is set, otherwise
// "spisotek-<uid>" under the system temp folder ($TMPDIR, else /tmp, as
// QDir::tempPath() finds it). The folder is created with mode 0700 when
// missing; one that is a link, not a folder, or owned by someone else is
// refused, never used. A folder of ours that others may enter is closed to
// them again before use.
//
// Temp files are created exclusively (never through an existing name or a
// link) and named "WUPD" + four hexadecimal digits + ".TMP", so a failed
// run leaves names the next run recognises and never reuses.
#pragma once

#include <optional>
#include <string>

namespace spisotek::webupdate::os {

// The private temp folder with a trailing "/"; nothing (errno set) when it
// cannot be created or is refused.
std::optional<std::string> PrivateTempFolder();

// A file created exclusively for one operation; the caller owns the
// descriptor and the file.
struct TempFile {
    std::string path;
    int fd = -1;
};

// Creates "WUPD" + hexadecimal digits + ".TMP" in the directory (empty: the
// current one), never opening a file that already exists. Nothing on failure
// (errno tells why).
std::optional<TempFile> CreateTempFile(const std::string& directory);

}  // namespace spisotek::webupdate::os
