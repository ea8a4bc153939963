/*
 * Runs transaction recovery on a data folder through the real file system and reports on stderr
 * only when something was done or recovery failed.
 */
#include "app/cli/recovery.h"

#include <cerrno>
#include <cstdio>

#include "platform/cp1250.h"
#include "platform/error_text.h"
#include "webupdate/os/file_system.h"
#include "webupdate/transaction/transaction.h"

namespace spisotek::cli {

bool RecoverDataFolder(const std::string& dir) {
    const auto summary =
        webupdate::transaction::Recover(webupdate::os::RealFileSystem::Instance(), dir);
    if (!summary) {
        // errno is read at once, before fprintf or SystemErrorText can change it.
        const int error = errno;
        std::fprintf(stderr, "spisotek-cli: an interrupted update of %s could not be undone: %s\n",
                     dir.c_str(), platform::SystemErrorText(error).c_str());
        return false;
    }
    if (summary->outcome != webupdate::transaction::RecoverySummary::Outcome::kNothing) {
        std::fprintf(stderr, "spisotek-cli: %s\n", platform::Cp1250ToUtf8(summary->Text()).c_str());
    }
    return true;
}

}  // namespace spisotek::cli
