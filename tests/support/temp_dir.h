// The one temp-folder helper of the tests: a fresh folder under the system
// temp folder ($TMPDIR), removed with everything in it afterwards, read-only
// parts included.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace spisotek::testing {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "spisotek-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempDir() {
        if (path_.empty()) {
            return;
        }
        std::error_code ignored;
        // A test may leave folders without write permission; give it back so all can go.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             !ignored && it != std::filesystem::recursive_directory_iterator();
             it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path + "/" + name.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Creates a subfolder and returns it with a trailing "/".
    std::string Sub(const std::string& name) const {
        const std::string dir = File(name);
        ::mkdir(dir.c_str(), 0777);
        return dir + "/";
    }

  private:
    std::string path_;
};

}  // namespace spisotek::testing
