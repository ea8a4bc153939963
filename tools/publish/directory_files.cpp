/*
 * Gathers the files a publication carries from one folder and checks the data tables among them.
 * CollectDirectoryFiles takes the kKnownFiles entries, then the extra names, then the program
 * path. Each passes one gate that checks the name, refuses the control file's name and
 * case-insensitive repeats, and requires a readable regular file. The result keeps that order,
 * with descriptions already in Windows-1250. CheckDataTables then loads the three entry tables
 * through search::DirectoryTables, and CheckTable turns a load failure, an empty table or a
 * missing header column into a PublishError.
 */
#include "tools/publish/directory_files.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "memtable/db_error.h"
#include "platform/error_text.h"
#include "search/directory_search.h"
#include "search/directory_tables.h"
#include "tools/publish/control_text.h"
#include "tools/publish/publication.h"
#include "tools/publish/publish_error.h"

namespace spisotek::publish {

namespace {

// When `required` is set, a missing file is an error; otherwise the entry is skipped if the file
// is absent. `mandatory` is copied into the SourceFile.
struct KnownFile {
    const char* name;
    const char* descr;  // UTF-8
    bool required;
    bool mandatory;
};

constexpr KnownFile kKnownFiles[] = {
    {search::kSubscriberFile, "Abonenci indywidualni", true, true},
    {search::kCompanyEntryFile, "Wpisy firm i instytucji", true, true},
    {search::kCompanyNameFile, "Nazwy firm i instytucji", true, true},
    {search::kLocalityListFile, "Lista miejscowości", true, false},
    {search::kCompanyListFile, "Lista firm", true, false},
    {"tlo.jpg", "Obraz tła strony abonentów", false, false},
    {"tlo2.jpg", "Obraz tła strony firm", false, false},
    {"tlo3.jpg", "Obraz tła strony aktualizacji", false, false},
    {"banner.jpg", "Baner", false, false},
};

// Example: Join("data", "a") and Join("data/", "a") both give data/a, and an empty dir gives just
// a.
std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Readable regular file, or PublishError with the reason.
void RequireReadableFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file passes.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw PublishError(path + ": " + platform::SystemErrorText(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw PublishError(path + ": not a regular file");
    }
    // Opening and closing at once tests read permission, which stat alone does not show.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw PublishError(path + ": " + platform::SystemErrorText(errno));
    }
    ::close(fd);
}

// lstat counts a dangling symbolic link as present. An optional file that is such a link therefore
// reaches RequireReadableFile and fails there instead of being skipped.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string FirstLine(const std::string& path) {
    // Binary mode keeps the CR before the LF so it can be removed below. An unreadable file gives
    // an empty line, and then every column is reported missing.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// The header must name every column of the table, or a search shows empty values.
void CheckColumns(const std::string& path, TdxMemData& table) {
    const std::string header = FirstLine(path);
    for (int i = 0; i < table.FieldCount(); ++i) {
        if (&table.Field(i) == &table.RecIdField()) {
            continue;  // numbered by the table, never read from the file
        }
        const std::string& field = table.Field(i).FieldName();
        bool found = false;
        size_t start = 0;
        // Walks the tab-separated columns; the `<=` also compares the empty field after a trailing
        // tab. Example: "Name\tCity" (size 9) yields Name, then City from offset 5 to 9, and then
        // start reaches 10 and the loop ends.
        while (start <= header.size() && !found) {
            size_t end = header.find('\t', start);
            if (end == std::string::npos) {
                end = header.size();
            }
            const std::string column = header.substr(start, end - start);
            // Column names match without regard to case.
            found = ::strcasecmp(column.c_str(), field.c_str()) == 0;
            start = end + 1;
        }
        if (!found) {
            throw PublishError(path + ": line 1: no column \"" + field + "\"");
        }
    }
}

void CheckTable(const std::string& path, TdxMemData& table) {
    RequireReadableFile(path);
    try {
        table.LoadDelimitedFile(path);
    } catch (const EDataError& error) {
        // Every line after the header becomes one entry, and the entries before the one
        // refused stay loaded: their count places the refused line.
        const std::string where =
            table.Active() ? ": line " + std::to_string(table.RecordCount() + 2) : std::string();
        // The table is left inactive on both the error path and the normal path.
        table.SetActive(false);
        throw PublishError(path + where + ": " + search::ErrorTextToUtf8(error.what()));
    }
    // A table that is inactive after loading counts as holding zero entries.
    const int entries = table.Active() ? table.RecordCount() : 0;
    table.SetActive(false);
    if (entries == 0) {
        throw PublishError(path + ": holds no entries");
    }
    // Columns are checked only after the data has loaded and holds at least one entry.
    CheckColumns(path, table);
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
    // A leading dot rules out ".", ".." and hidden names. The allowed characters exclude slashes,
    // so the name holds no folder part.
    if (name.empty() || name.front() == '.' || name.size() > 255) {
        return false;
    }
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::vector<SourceFile> CollectDirectoryFiles(const std::string& dir,
                                              const std::vector<std::string>& extraNames,
                                              const std::string& app) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw PublishError(dir + ": not a folder");
    }
    std::vector<SourceFile> files;
    // The name checks run before RequireReadableFile, so a bad name is reported without touching
    // the file. Each new name is compared with every earlier one, which also tests the program's
    // base name against the known files.
    auto add = [&files](SourceFile file) {
        if (!IsPlainFileName(file.name)) {
            throw PublishError(file.path +
                               ": a published name may hold only ASCII letters, digits, \".\", "
                               "\"_\" and \"-\"");
        }
        if (::strcasecmp(file.name.c_str(), kControlFileName) == 0) {
            throw PublishError(file.path + ": the control file's own name cannot be published");
        }
        for (const SourceFile& earlier : files) {
            // Clients may store names without regard to case.
            if (::strcasecmp(earlier.name.c_str(), file.name.c_str()) == 0) {
                throw PublishError(file.path + ": \"" + file.name + "\" is published twice");
            }
        }
        RequireReadableFile(file.path);
        files.push_back(std::move(file));
    };
    for (const KnownFile& known : kKnownFiles) {
        const std::string path = Join(dir, known.name);
        if (!known.required && !Exists(path)) {
            continue;
        }
        // The description is UTF-8 source text, and a conversion error names the file.
        add({known.name, path, Utf8ToCp1250Strict(known.descr, known.name), known.mandatory});
    }
    for (const std::string& name : extraNames) {
        // Extra names are taken relative to dir, so a slash is refused before Join.
        if (name.find('/') != std::string::npos) {
            throw PublishError(name + ": name a file of the --from folder, without a folder");
        }
        add({name, Join(dir, name), Utf8ToCp1250Strict("Plik " + name, name), false});
    }
    if (!app.empty()) {
        // The program keeps the path it was given but is published under its base name, so it need
        // not sit in dir.
        add({BaseName(app), app, Utf8ToCp1250Strict("Program", app), false});
    }
    return files;
}

void CheckDataTables(const std::vector<SourceFile>& files) {
    search::DirectoryTables tables;
    for (const SourceFile& file : files) {
        // Names are compared exactly here, unlike the case-insensitive test in
        // CollectDirectoryFiles; files other than these three are not loaded.
        if (file.name == search::kSubscriberFile) {
            CheckTable(file.path, tables.tBaza);
        } else if (file.name == search::kCompanyEntryFile) {
            CheckTable(file.path, tables.tBaza_firm);
        } else if (file.name == search::kCompanyNameFile) {
            CheckTable(file.path, tables.tFirmy);
        }
    }
}

}  // namespace spisotek::publish
