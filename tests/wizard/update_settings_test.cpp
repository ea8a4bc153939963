/*
 * Tests how the wizard reads the update address and optional credentials from spisotek.ini in a
 * data folder and applies them to a TWebUpdate engine. It also tests how WorkingFolder switches
 * the process's current folder for its lifetime. Each case works in a fresh QTemporaryDir.
 */
#include "wizard/update_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <fstream>

namespace spisotek::wizard::testing {
namespace {

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    // Empty when getcwd fails, for instance when the path does not fit the buffer.
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

TEST(UpdateSettings, TheAddressComesFromTheDataFolderOrTheOperatorsDefault) {
    struct Case {
        const char* file;  // null: no file
        const char* host;
        const char* url;
    };
    // With no file or no [update] section, host is localhost and the URL is built from it. host=
    // changes both, while url= replaces only the URL. Section and key names ignore case, spaces
    // around them are trimmed, and quotes and CRLF endings are removed.
    const Case cases[] = {
        {nullptr, "localhost", "http://localhost/softupdate/spisotek/spisotek.inf"},
        {"", "localhost", "http://localhost/softupdate/spisotek/spisotek.inf"},
        {"[update]\r\nhost=aktualizacje.example\r\n", "aktualizacje.example",
         "http://aktualizacje.example/softupdate/spisotek/spisotek.inf"},
        {"[update]\nurl=http://127.0.0.1:8080/x.inf\n", "localhost", "http://127.0.0.1:8080/x.inf"},
        {"[UPDATE]\n host = h \nurl=\"ftp://h/y.inf\"\n", "h", "ftp://h/y.inf"},
        {"[other]\nurl=http://nie/\n", "localhost",
         "http://localhost/softupdate/spisotek/spisotek.inf"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
        if (c.file != nullptr) {
            std::ofstream(folder + "spisotek.ini") << c.file;
        }
        const UpdateAddress address = ReadUpdateAddress(folder);
        EXPECT_EQ(address.host, c.host) << (c.file ? c.file : "(none)");
        EXPECT_EQ(address.url, c.url) << (c.file ? c.file : "(none)");

        TWebUpdate engine;
        // ApplyUpdateSettings also sets HTTP as the update type and "." as the temp folder.
        ApplyUpdateSettings(engine, address);
        EXPECT_EQ(engine.URL(), c.url);
        EXPECT_EQ(engine.Host(), c.host);
        EXPECT_EQ(engine.UpdateType(), httpUpdate);
        EXPECT_EQ(engine.TempDirectory(), ".");
    }
}

TEST(UpdateSettings, CredentialsForBasicAuthenticationComeFromTheSameFile) {
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
    std::ofstream(folder + "spisotek.ini")
        << "[update]\r\nurl=http://127.0.0.1:8080/x.inf\r\nuser=abonent\r\npassword=\"tajne "
           "\xB3\"\r\n";
    // Once the quotes are removed, the password keeps its inner space and the non-ASCII byte
    // unchanged.
    const UpdateAddress address = ReadUpdateAddress(folder);
    TWebUpdate engine;
    ApplyUpdateSettings(engine, address);
    EXPECT_EQ(engine.UserID(), "abonent");
    EXPECT_EQ(engine.Password(), "tajne \xB3");

    TWebUpdate without;
    // A folder without the file leaves both credentials empty.
    ApplyUpdateSettings(without, ReadUpdateAddress(folder + "missing/"));
    EXPECT_EQ(without.UserID(), "");
    EXPECT_EQ(without.Password(), "");
}

TEST(UpdateSettings, WorkingFolderIsEnteredForItsLifetimeAndLeftAfterwards) {
    const std::string before = CurrentFolder();
    QTemporaryDir dir;
    // The path is canonical so that it still equals what getcwd returns when the temp path runs
    // through a symlink.
    const std::string folder = QDir(dir.path()).canonicalPath().toStdString();
    {
        WorkingFolder working(folder + "/");
        EXPECT_EQ(CurrentFolder(), folder);
    }
    EXPECT_EQ(CurrentFolder(), before);
    // A missing folder throws, and the current folder stays as it was.
    EXPECT_THROW(WorkingFolder(folder + "/missing/"), std::runtime_error);
    EXPECT_EQ(CurrentFolder(), before);
}

}  // namespace
}  // namespace spisotek::wizard::testing
