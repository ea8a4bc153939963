#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/directory_generator.h"
#include "webupdate/format/profile_file.h"

namespace spisotek::publish::test {

// A fresh folder under the system temp folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir() : dir_("publish-test"), path_(dir_.Path()) {}
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Creates a subfolder (and its parents) and returns it without a trailing "/".
    std::string Sub(const std::string& name) const {
        std::filesystem::create_directories(path_ + "/" + name);
        return path_ + "/" + name;
    }

  private:
    spisotek::testing::TempDir dir_;
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A small directory as spisotek-gen writes it (Windows-1250, CR LF).
inline std::string MakeDirectory(const ScratchDir& scratch, const std::string& name,
                                 std::size_t subscribers = 300, std::uint64_t seed = 1) {
    const std::string dir = scratch.Sub(name);
    tools::GeneratorOptions options;
    options.subscribers = subscribers;
    options.companies = 20;
    options.seed = seed;
    tools::GenerateDirectory(dir + "/", options);
    return dir;
}

// The served control file of a site, read as a client reads it.
inline webupdate::format::ProfileFile ServedControl(const std::string& site) {
    return webupdate::format::ProfileFile::Load(site + "/softupdate/spisotek/spisotek.inf")
        .value_or(webupdate::format::ProfileFile());
}

// Every file the site's control file names lies in the site, complete: the property clients
// rely on whatever happened to a publication.
inline ::testing::AssertionResult ServesCompletePublication(const std::string& site) {
    const auto control =
        webupdate::format::ProfileFile::Load(site + "/softupdate/spisotek/spisotek.inf");
    if (!control) {
        return ::testing::AssertionFailure() << "no control file";
    }
    const int count = control->ReadInteger("files", "count", 0);
    if (count < 5) {
        return ::testing::AssertionFailure() << "count " << count;
    }
    for (int i = 1; i <= count; ++i) {
        const std::string section = "file" + std::to_string(i);
        const std::string url = control->ReadString(section, "url");
        const auto at = url.find("/softupdate/");
        if (at == std::string::npos) {
            return ::testing::AssertionFailure() << "address " << url;
        }
        const std::string path = site + url.substr(at);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return ::testing::AssertionFailure() << path << " missing";
        }
        if (info.st_size != control->ReadInteger(section, "filesize", -1)) {
            return ::testing::AssertionFailure() << path << " has " << info.st_size << " bytes";
        }
    }
    return ::testing::AssertionSuccess();
}

// Names in the site's control folder other than the control file and publication folders.
inline std::vector<std::string> Leftovers(const std::string& site) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(site + "/softupdate/spisotek", error)) {
        const std::string name = entry.path().filename().string();
        if (name != "spisotek.inf" && !(name.size() >= 16 && name[0] == 'p')) {
            names.push_back(name);
        }
    }
    return names;
}

struct RunResult {
    int exitCode = -1;   // -1: ended by a signal
    std::string output;  // standard output and error together
};

// Runs a program with arguments, optionally as another user or with a file-size limit.
struct RunOptions {
    uid_t uid = 0;
    bool changeUser = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

inline RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {}) {
    ScratchDir outputDir;
    const std::string outputPath = outputDir / "output";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.changeUser && (::setgid(options.uid) != 0 || ::setuid(options.uid) != 0)) {
            ::_exit(125);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(126);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadFile(outputPath);
    return result;
}

inline std::string PublishProgram() {
    return std::string(SPISOTEK_BIN_DIR) + "/spisotek-publish";
}

}  // namespace spisotek::publish::test
