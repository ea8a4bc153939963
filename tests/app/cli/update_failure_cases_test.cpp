// spisotek-cli update as a child process against an update server on
// 127.0.0.1, failing the hard ways a machine and its user make it fail: a
// full disk, a folder it may not write, a data file that is a link, and
// another program saving in the data folder meanwhile. Each leaves the data
// folder exactly as it was, and nothing of anyone else's touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "support/program_run.h"
#include "support/update_server_fixture.h"
#include "webupdate/session/scripted_engine.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::cli::testing {
namespace {

namespace fs = std::filesystem;
using spisotek::testing::UpdateServerFixture;
using spisotek::testing::WaitFor;
using webupdate::session::testing::ReadFile;

const std::string kCli = std::string(SPISOTEK_BIN_DIR) + "/spisotek-cli";
constexpr char kNewerDate[] = "date=01/01/2099\r\nlocalversion={APP}\\baza.dat\r\ndescr=Nowe dane";
constexpr char kFailed[] = "spisotek-cli: Błąd podczas aktualizacji\n";
constexpr char kNoSpace[] = "Na dysku z folderem danych brakuje miejsca na aktualizację.";
constexpr char kCannotWrite[] = "Nie można zapisać pobranego pliku w folderze danych.";
constexpr uid_t kNobody = 65534;

// One entry of a folder tree, seen without following links.
struct Entry {
    char kind = '?';  // 'f' file, 'd' folder, 'l' link
    fs::perms mode{};
    std::string content;  // a file's bytes or a link's text
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    return out << entry.kind << ' ' << std::oct << static_cast<unsigned>(entry.mode) << std::dec
               << ' ' << entry.content.size() << " bytes";
}

// Every entry under `root` at any depth, hidden ones included, but the update log,
// which a failure writes to.
std::map<std::string, Entry> Tree(const std::string& root) {
    std::map<std::string, Entry> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(item.path(), root).string();
        if (name == "WUPDATE.LOG") {
            continue;
        }
        const fs::file_status status = fs::symlink_status(item.path());
        Entry entry;
        entry.mode = status.permissions();
        if (fs::is_symlink(status)) {
            entry.kind = 'l';
            entry.content = fs::read_symlink(item.path()).string();
        } else if (fs::is_directory(status)) {
            entry.kind = 'd';
        } else {
            entry.kind = 'f';
            entry.content = ReadFile(item.path().string()).value_or("?");
        }
        tree.emplace(name, entry);
    }
    return tree;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using CliRun = spisotek::testing::ProgramRun;

class UpdateFailureCasesTest : public UpdateServerFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kCli)) << kCli;
        UpdateServerFixture::SetUp();
        Publish("baza.dat", kNewBaza);
        Publish("miejscowosci.dat", kNewLocalities);
    }

    void TearDown() override {
        if (!mounted_.empty() && ::umount(mounted_.c_str()) != 0) {
            ADD_FAILURE() << "cannot unmount " << mounted_ << ": " << std::strerror(errno);
        }
        UpdateServerFixture::TearDown();
    }

    // Starts `spisotek-cli update --dir <data>` (or the command cli_args_ name), as `uid`
    // when asked.
    pid_t Start(std::optional<uid_t> uid = {}) {
        std::vector<std::string> args = {cli_};
        if (cli_args_.empty()) {
            args.insert(args.end(), {"update", "--dir", Data()});
        } else {
            args.insert(args.end(), cli_args_.begin(), cli_args_.end());
        }
        spisotek::testing::ProgramStart how(OutPath(), ErrPath());
        how.uid = uid;
        return spisotek::testing::StartProgram(std::move(args), how);
    }

    CliRun Finish(pid_t pid) {
        return spisotek::testing::FinishProgram(pid, {OutPath(), ErrPath()});
    }

    CliRun Run(std::optional<uid_t> uid = {}) { return Finish(Start(uid)); }

    // Starts the update and waits until the download of `file` began.
    pid_t StartAndWaitFor(const std::string& file) {
        const pid_t pid = Start();
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(WaitFor(
            [&] {
                return ReadFile(ErrPath()).value_or("").find("Pobieram plik " + file) !=
                       std::string::npos;
            },
            30000))
            << file;
        return pid;
    }

    std::string OutPath() const { return temp_ + "stdout.txt"; }
    std::string ErrPath() const { return temp_ + "stderr.txt"; }

    std::string cli_ = kCli;
    std::vector<std::string> cli_args_;  // another command than the update, when set
    std::string mounted_;                // a file system the test mounted, unmounted when it ends
};

// The data folder on a file system too small for the third file: whether the size is
// announced, or the server sends more than it said or never says, the update ends on the
// missing space and the folder is exactly as before, nothing of the update left in it.
TEST_F(UpdateFailureCasesTest, AFullDiskEndsTheUpdateWithTheFolderAsItWas) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs for the data folder needs root (euid "
                     << ::geteuid() << ")";
    }
    // The folder's files are set aside, the small file system mounted over the folder, and
    // the files put back onto it.
    const auto files = Tree(Data());
    if (::mount("tmpfs", Data().c_str(), "tmpfs", 0, "size=3m,mode=0700") != 0) {
        GTEST_SKIP() << "mount -t tmpfs -o size=3m refused: " << std::strerror(errno);
    }
    mounted_ = Data();
    for (const auto& [name, entry] : files) {
        ASSERT_EQ(entry.kind, 'f') << name;
        WriteBytes(Data(name), entry.content);
    }
    ASSERT_EQ(Tree(Data()), files);

    const std::uint64_t big = 6u << 20;  // twice the whole file system
    struct Case {
        const char* name;
        std::string entry;  // the third file's entry
        spisotek::testing::HttpRoute route;
    };
    spisotek::testing::HttpRoute honest;
    honest.generatedLength = big;
    spisotek::testing::HttpRoute unsaid = honest;
    unsaid.sendContentLength = false;
    // Small on the wire, larger than the file system once expanded.
    Publish("firmy.da_", webupdate::CompressSzdd(std::string(big, 'f'), 't'));
    const Case cases[] = {
        {"announced larger than the space left", "firmy.dat|newsize=" + std::to_string(big),
         honest},
        {"not announced, its length sent", "firmy.dat", honest},
        {"a body without a length, beyond the space", "firmy.dat", unsaid},
        {"a body far beyond the size announced", "firmy.dat|newsize=1000", honest},
        {"a compressed file that does not fit once expanded", "firmy.da_|compressed=1", {}},
    };
    const auto before = Tree(Data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetRoute("/softupdate/spisotek/firmy.dat", c.route);
        PublishControl(kNewerDate, {"miejscowosci.dat", "baza.dat", c.entry});
        const CliRun run = Run();
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find(kFailed + std::string(kNoSpace)), std::string::npos) << run.err;
        EXPECT_EQ(Tree(Data()), before);
    }
}

// As an ordinary user, the third file's target is a subfolder that user may not write:
// the two files already replaced go back, and no temp file or old copy stays.
TEST_F(UpdateFailureCasesTest, AFolderTheUserMayNotWriteEndsTheUpdateWithTheFolderAsItWas) {
    std::optional<uid_t> user;
    fs::create_directory(Data("tylko_odczyt"));
    WriteBytes(Data("tylko_odczyt/firmy.dat"), "stare firmy\r\n");
    if (::geteuid() == 0) {
        // Root writes anywhere: the command runs as an unprivileged user, who owns the data
        // folder but not the subfolder. That user may not reach the build folder, so it runs
        // a copy of the program beside the test's temp folder, which it can reach.
        const fs::path root = fs::path(Data()).parent_path().parent_path();
        for (fs::path up = root.parent_path(); up != up.root_path(); up = up.parent_path()) {
            if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none) {
                GTEST_SKIP() << up << " keeps an unprivileged user out of the test's folder";
            }
        }
        fs::permissions(root, fs::perms::others_exec, fs::perm_options::add);
        const fs::perms reachable = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
        const std::string bin = temp_ + "bin";
        fs::create_directory(bin);
        fs::permissions(bin, reachable, fs::perm_options::replace);
        cli_ = bin + "/spisotek-cli";
        fs::copy_file(kCli, cli_);
        fs::permissions(cli_, reachable, fs::perm_options::replace);
        for (const std::string& owned : {Data(), temp_}) {
            ASSERT_EQ(::chown(owned.c_str(), kNobody, kNobody), 0) << owned;
            for (const auto& item : fs::recursive_directory_iterator(owned)) {
                if (item.path().filename() != "tylko_odczyt" &&
                    item.path().parent_path().filename() != "tylko_odczyt") {
                    ASSERT_EQ(::lchown(item.path().c_str(), kNobody, kNobody), 0) << item.path();
                }
            }
        }
        // The subfolder stays root's: readable, not writable, by the user.
        fs::permissions(Data("tylko_odczyt"), reachable, fs::perm_options::replace);
        user = kNobody;
    } else {
        fs::permissions(Data("tylko_odczyt"), fs::perms::owner_write, fs::perm_options::remove);
    }
    PublishControl(kNewerDate,
                   {"miejscowosci.dat", "baza.dat", "firmy.dat|targetdir=" + Data("tylko_odczyt")});
    Publish("firmy.dat", "nowe firmy\r\n");
    const auto before = Tree(Data());
    const CliRun run = Run(user);
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    // It got as far as the third file, the two before it already in place.
    EXPECT_NE(run.err.find("Pobieram plik firmy.dat"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(kFailed + std::string(kCannotWrite)), std::string::npos) << run.err;
    EXPECT_EQ(Tree(Data()), before);
    fs::permissions(Data("tylko_odczyt"), fs::perms::owner_write, fs::perm_options::add);
}

// A data file that is a link to a shared copy: after a failed update it is the same link,
// pointing where it did, and the shared copy's bytes are as they were.
TEST_F(UpdateFailureCasesTest, ALinkedDataFileStaysTheSameLinkAfterAFailedUpdate) {
    const std::string shared = temp_ + "wspolne/";
    fs::create_directory(shared);
    WriteBytes(shared + "baza.dat", kOldBaza);
    fs::remove(Data("baza.dat"));
    fs::create_symlink("../tmp/wspolne/baza.dat", Data("baza.dat"));
    // baza.dat comes whole and is placed; the next file does not match its pin.
    PublishControl(kNewerDate, {"baza.dat", "miejscowosci.dat|sha256=" + std::string(64, 'f')});
    const auto before = Tree(Data());
    const CliRun run = Run();
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("Pobieram plik miejscowosci.dat"), std::string::npos) << run.err;
    EXPECT_EQ(Tree(Data()), before);
    EXPECT_EQ(fs::read_symlink(Data("baza.dat")), "../tmp/wspolne/baza.dat");
    EXPECT_EQ(ReadFile(shared + "baza.dat"), kOldBaza);
}

// While a slow file comes, another program saves in the data folder: a new file of its
// own, and two tables written anew and renamed into place, one the update had already
// replaced and one it never touched. However the update ends short of success (also
// killed, and put back by the next command), every save stays as that program left it;
// the rest of the folder is as before.
TEST_F(UpdateFailureCasesTest, WhatAnotherProgramSavedMeanwhileStaysAfterAFailedUpdate) {
    struct Case {
        const char* name;
        int signal;  // sent while the slow file comes; none: the server breaks off
        int status;
    };
    const Case cases[] = {
        {"the server breaks off", 0, 3}, {"SIGTERM", SIGTERM, 5}, {"SIGKILL", SIGKILL, -1}};
    const auto original = Tree(Data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spisotek::testing::HttpRoute slow;
        slow.body = std::string(300000, 'f');
        slow.chunkSize = 1000;
        slow.chunkDelayMs = 5;
        if (c.signal == 0) {
            slow.breakAfter = 150000;
        }
        server_->SetRoute("/softupdate/spisotek/firmy.dat", slow);
        PublishControl(kNewerDate, {"miejscowosci.dat", "baza.dat", "firmy.dat"});
        const auto before = Tree(Data());
        ASSERT_EQ(before, original);

        const pid_t pid = StartAndWaitFor("firmy.dat");
        // baza.dat is the update's by now; the other program saves over it and over a table
        // the update does not publish, each written anew and renamed into place.
        EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
        const std::map<std::string, std::string> saved = {
            {"baza.dat", "zapis innego programu: baza\r\n"},
            {"firmy_2.dat", "zapis innego programu: firmy_2\r\n"},
            {"notatki.txt", "notatki innego programu\r\n"}};
        for (const auto& [name, bytes] : saved) {
            if (name == "notatki.txt") {
                WriteBytes(Data(name), bytes);
            } else {
                WriteBytes(Data(name + ".nowy"), bytes);
                fs::rename(Data(name + ".nowy"), Data(name));
            }
        }
        if (c.signal != 0) {
            ::kill(pid, c.signal);
        }
        const CliRun run = Finish(pid);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.signal == SIGKILL) {
            // Any command puts the folder back first, here a search.
            cli_args_ = {"subscriber", "--dir", Data(), "--surname", "NOWAK", "--locality", "KRA"};
            const CliRun searched = Run();
            cli_args_.clear();
            EXPECT_NE(searched.err.find("spisotek-cli: Przerwana aktualizacja została cofnięta"),
                      std::string::npos)
                << searched.err;
        }

        auto expected = before;
        for (const auto& [name, bytes] : saved) {
            expected[name] = Entry{'f', fs::status(Data(name)).permissions(), bytes};
        }
        EXPECT_EQ(Tree(Data()), expected);
        // Back to the start for the next case.
        fs::remove(Data("notatki.txt"));
        for (const char* table : {"baza.dat", "firmy_2.dat"}) {
            WriteBytes(Data(table), original.at(table).content);
        }
    }
}

}  // namespace
}  // namespace spisotek::cli::testing
