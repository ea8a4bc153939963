// A folder's whole state as the transaction tests compare it: every entry at
// any depth by its relative path, with its kind, a file's bytes and
// permission bits, a link's text.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "webupdate/test_support.h"

namespace spisotek::webupdate::testing {

using Tree = std::map<std::string, std::string>;

inline Tree ReadTree(const std::string& root) {
    Tree tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = it->path().string();
        const std::string relative = path.substr(root.size() + 1);
        struct stat info {};
        ::lstat(path.c_str(), &info);
        if (S_ISLNK(info.st_mode)) {
            tree[relative] = "link " + std::filesystem::read_symlink(path, error).string();
        } else if (S_ISDIR(info.st_mode)) {
            tree[relative] = "folder";
        } else {
            tree[relative] = "file " + std::to_string(info.st_mode & 07777) + " " + ReadFile(path);
        }
    }
    return tree;
}

// Writes a tree back (files and folders; links by their text).
inline void WriteTree(const std::string& root, const Tree& tree) {
    for (const auto& [relative, what] : tree) {
        const std::string path = root + "/" + relative;
        if (what == "folder") {
            std::filesystem::create_directories(path);
        } else if (what.rfind("link ", 0) == 0) {
            std::filesystem::create_symlink(what.substr(5), path);
        } else {
            const std::size_t blank = what.find(' ', 5);
            WriteFile(path, what.substr(blank + 1));
            ::chmod(path.c_str(), static_cast<mode_t>(std::stoi(what.substr(5, blank - 5))));
        }
    }
}

inline std::string Describe(const Tree& tree) {
    std::string text;
    for (const auto& [relative, what] : tree) {
        text += "  " + relative + ": " + what.substr(0, 40) + "\n";
    }
    return text;
}

}  // namespace spisotek::webupdate::testing
