#pragma once

#include <string>
#include <vector>

namespace spisotek::publish {

// A file of the new directory to publish.
struct SourceFile {
    std::string name;   // its name on the client, and in the source folder
    std::string path;   // where the publisher reads it
    std::string descr;  // Windows-1250, shown to the user in the update's file list
    bool mandatory = false;
};

// The files a publication from `dir` carries: the three data tables and the two lists (all
// required), the pictures that are there, then `extraNames` (files of `dir`) and `app` (a
// program anywhere) when given. Throws PublishError naming the file for a missing or
// unreadable file, a name a client could not store as given, or a name given twice.
std::vector<SourceFile> CollectDirectoryFiles(const std::string& dir,
                                              const std::vector<std::string>& extraNames,
                                              const std::string& app);

// Loads each data table among `files` the way a search loads it. Throws PublishError with
// the file, the line and the reason for a table a search would fail on, that lacks one of
// its columns, or that holds no entries.
void CheckDataTables(const std::vector<SourceFile>& files);

// Whether a name can travel as the last part of an address and be stored by a client as it
// stands: ASCII letters, digits, ".", "_" and "-", not starting with ".".
bool IsPlainFileName(const std::string& name);

}  // namespace spisotek::publish
