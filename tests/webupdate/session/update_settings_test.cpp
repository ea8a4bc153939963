/*
 * Tests ReadUpdateAddress, which reads the update host, address, credentials and public key from
 * "spisotek.ini" in a data folder. It also checks that those values reach a TWebUpdate engine once
 * Configure has applied them. The cases cover a missing or empty file, a host alone (which builds
 * the default address under that host), an address alone (which keeps the default host), a section
 * name in capitals, spaces and quotes around values, and a section with another name. Every check
 * goes through a fresh temporary folder per case.
 */
#include "webupdate/session/update_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fstream>

#include "app/settings/main_window_settings.h"

namespace spisotek::webupdate::session::testing {
namespace {

// The window's and the command line's engine: the main window's settings, then the address.
void Configure(TWebUpdate& engine, const UpdateAddress& address) {
    // The address is applied after the main window's settings, so the values read back below are
    // the file's.
    app::ApplyMainWindowSettings(engine);
    ApplyUpdateAddress(engine, address);
}

TEST(UpdateSettings, TheAddressComesFromTheDataFolderOrTheOperatorsDefault) {
    struct Case {
        const char* file;  // null: no file
        const char* host;
        const char* url;
    };
    // Each row is the file text (or none) and the host and address expected; every row without a
    // usable [update] section falls back to "localhost" and the same default address.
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
            // Written in text mode; some rows use "\r\n" and some "\n", so both line endings are
            // exercised.
            std::ofstream(folder + "spisotek.ini") << c.file;
        }
        const UpdateAddress address = ReadUpdateAddress(folder);
        // The streamed file text names the failing case in the test output.
        EXPECT_EQ(address.host, c.host) << (c.file ? c.file : "(none)");
        EXPECT_EQ(address.url, c.url) << (c.file ? c.file : "(none)");

        TWebUpdate engine;
        Configure(engine, address);
        EXPECT_EQ(engine.URL(), c.url);
        EXPECT_EQ(engine.Host(), c.host);
        // The update type and temporary directory come out the same for every row, whatever the
        // file holds.
        EXPECT_EQ(engine.UpdateType(), httpUpdate);
        EXPECT_EQ(engine.TempDirectory(), ".");
    }
}

// User and password are read from the same [update] section; the quoted password keeps its inner
// space and its byte above 0x7F unchanged.
TEST(UpdateSettings, CredentialsForBasicAuthenticationComeFromTheSameFile) {
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
    std::ofstream(folder + "spisotek.ini")
        << "[update]\r\nurl=http://127.0.0.1:8080/x.inf\r\nuser=abonent\r\npassword=\"tajne "
           "\xB3\"\r\n";
    const UpdateAddress address = ReadUpdateAddress(folder);
    TWebUpdate engine;
    Configure(engine, address);
    EXPECT_EQ(engine.UserID(), "abonent");
    EXPECT_EQ(engine.Password(), "tajne \xB3");

    TWebUpdate without;
    // A folder that does not exist means no file, so both credentials come out empty.
    Configure(without, ReadUpdateAddress(folder + "missing/"));
    EXPECT_EQ(without.UserID(), "");
    EXPECT_EQ(without.Password(), "");
}

// The public key is taken verbatim from "publickey"; with no file, or with a file that lacks the
// key, it stays empty.
TEST(UpdateSettings, ThePublicKeyComesFromTheSameFileAndIsNoneByDefault) {
    const std::string key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
    struct Case {
        const char* file;  // null: no file
        std::string publicKey;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"[update]\nurl=http://127.0.0.1:8080/x.inf\n", ""},
        {"[update]\r\npublickey="
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a\r\n",
         key},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
        if (c.file != nullptr) {
            std::ofstream(folder + "spisotek.ini") << c.file;
        }
        TWebUpdate engine;
        Configure(engine, ReadUpdateAddress(folder));
        EXPECT_EQ(engine.PublicKey(), c.publicKey) << (c.file ? c.file : "(none)");
    }
}

}  // namespace
}  // namespace spisotek::webupdate::session::testing
