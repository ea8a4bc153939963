#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tools/publish/retention.h"
#include "webupdate/format/civil_time.h"
#include "webupdate/format/profile_file.h"
#include "webupdate/os/replacing_file.h"

namespace spisotek::publish {

// The folder a web server serves (SITEDIR): the control file at softupdate/spisotek/spisotek.inf
// and each publication's files in a folder of their own beside it.
//
// A new publication is staged in a hidden folder there, its control file beside the served one
// by the one write-then-rename (webupdate/os/replacing_file.h), and put in service by two
// renames: the folder, then the control file. Until the second rename clients see only the
// previous publication, complete; after it, only the new one. The folders the replaced control file
// named stay for clients (and proxies) that read it before; older ones go once their time under
// the retention rule is up (retention.h).
//
// The folder named is created when missing. Inside it the tree is taken as real folders only:
// a symbolic link there (softupdate, softupdate/spisotek, an entry of that folder or of a
// publication folder) is refused rather than followed or cleaned up through.
//
// Holds an exclusive lock on the site for its lifetime, so that two publishers never
// interleave; what a killed publisher left staged is removed once the lock is taken. What was
// staged and not committed is removed by the destructor. Every failure
// throws PublishError.
class SiteFolder {
  public:
    explicit SiteFolder(const std::string& siteDir);
    ~SiteFolder();
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

    // The control file served now, if any.
    std::optional<webupdate::format::ProfileFile> ServedControl() const;
    // The site's copy of the file a served address names, when it lies in the site.
    std::optional<std::string> ServedFile(const std::string& url) const;

    // A folder name for a publication made at `now` that no folder of the site has yet.
    std::string NewFolderName(webupdate::format::CivilTime now) const;

    // Writes one file of the staged publication (readable by the web server).
    void Stage(const std::string& name, std::string_view bytes);
    std::string StagedPath(const std::string& name) const;

    // Stages the control file; gives its path, for reading it back before it is served.
    std::string StageControlFile(const std::string& controlText);
    // Removes the served signature file `signatureName` when there is one, so an unsigned
    // publication is not paired with a signature over another control file. Gives whether
    // there was one.
    bool WithdrawSignature(const std::string& signatureName);
    // Serves the staged files as `folder` and the staged control file as the control file,
    // then removes the publications `retention` lets go.
    // REQUIRES: StageControlFile was called.
    void Commit(const std::string& folder, const Retention& retention);

  private:
    static void RefuseLinks(const std::string& folder);
    void RemoveOldPublications(const std::set<std::string>& keep, const Retention& retention) const;

    std::string siteDir_;
    std::string spisotekDir_;
    std::string staging_;
    std::optional<webupdate::os::ReplacingFile> control_;
    int lockFd_ = -1;
};

}  // namespace spisotek::publish
