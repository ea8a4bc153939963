// spisotek-cli update as a child process against an update server on
// 127.0.0.1: each exit status, and the data folder untouched by every
// failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/program_run.h"
#include "support/update_server_fixture.h"
#include "webupdate/authenticity/authenticity.h"
#include "webupdate/session/scripted_engine.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::cli::testing {
namespace {

using spisotek::testing::Lines;
using spisotek::testing::UpdateServerFixture;
using spisotek::testing::WaitFor;
using webupdate::session::testing::ReadFile;

// Runs spisotek-cli update, and at times the other commands, as child processes against a local
// update server from UpdateServerFixture, checking exit status, the text on each stream,
// WUPDATE.LOG and the data folder's files afterwards. SetUp publishes newer baza.dat and
// miejscowosci.dat; each test then publishes a control file, starts the program with Start or
// StartCommand, which send its streams to files in temp_, and collects the run with Finish.
// DataFiles snapshots the folder without the log, so a failed run can be compared with the folder
// before it. InterruptedUpdateTest adds slow routes so signals land mid-download. kCli is the
// build without a built-in key.
const std::string kCli = std::string(SPISOTEK_BIN_DIR) + "/spisotek-cli";
// The same program built with the operator's key (SPISOTEK_TEST_BUILT_IN_KEY).
const std::string kKeyedCli = std::string(SPISOTEK_BIN_DIR) + "/spisotek-cli-keyed";

using CliRun = spisotek::testing::ProgramRun;

// A control body dated far ahead, so it is newer than the folder's baza.dat, the file localversion
// names; descr is the text the command shows.
constexpr char kNewerDate[] = "date=01/01/2099\r\nlocalversion={APP}\\baza.dat\r\ndescr=Nowe dane";

class UpdateCommandTest : public UpdateServerFixture {
  protected:
    void SetUp() override {
        // Checked before the server starts, so a missing build fails straight away.
        ASSERT_TRUE(std::filesystem::exists(kCli)) << kCli;
        UpdateServerFixture::SetUp();
        // These two newer files are always on the server; a control file still has to list them
        // for them to be fetched.
        Publish("baza.dat", kNewBaza);
        Publish("miejscowosci.dat", kNewLocalities);
    }

    // Starts the command; Finish waits for it.
    pid_t Start(std::vector<std::string> args, const std::string& folder = {}) {
        args.insert(args.begin(), "update");
        return StartCommand(std::move(args), folder);
    }

    // Starts spisotek-cli with these arguments, in `folder` when one is given.
    pid_t StartCommand(std::vector<std::string> args, const std::string& folder = {}) {
        // cli_ is used rather than kCli, so RunPortable and the keyed-build test can swap the
        // executable.
        args.insert(args.begin(), cli_);
        // Both streams go to files in temp_, which lets a test read standard error while the
        // program still runs, as the interrupt tests do.
        spisotek::testing::ProgramStart how(OutPath(), ErrPath());
        how.folder = folder;
        return spisotek::testing::StartProgram(std::move(args), how);
    }

    CliRun Finish(pid_t pid) {
        return spisotek::testing::FinishProgram(pid, {OutPath(), ErrPath()});
    }

    // Start and wait in one step, for tests that do not signal the child.
    CliRun Run(std::vector<std::string> args) { return Finish(Start(std::move(args))); }

    // The command as a portable folder holds it: beside its data, so that the program's
    // own files are the update's to replace.
    void RunPortable() {
        // From here on this test runs a copy of the plain build placed inside the data folder.
        cli_ = Data("spisotek-cli");
        std::filesystem::copy_file(kCli, cli_);
    }

    std::string cli_ = kCli;
    std::string OutPath() const { return temp_ + "stdout.txt"; }
    std::string ErrPath() const { return temp_ + "stderr.txt"; }

    // The data folder without the update log, which failures write to.
    std::vector<std::pair<std::string, std::string>> DataFiles() const {
        auto files = Snapshot();
        // The entry is matched by file name, so only the other files and their contents are
        // compared.
        std::erase_if(files, [](const auto& file) { return file.first == "WUPDATE.LOG"; });
        return files;
    }
};

TEST_F(UpdateCommandTest, UpdatesTheDataFolderAndSaysWhatItFetched) {
    // hidden=1 on an entry does not stop its download: both files must arrive and each gets its
    // progress line.
    PublishControl(kNewerDate, {"baza.dat|descr=Baza", "miejscowosci.dat|hidden=1"});
    const CliRun run = Run({"--dir", Data()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The version notice must open standard output; the descr text follows after a blank line.
    EXPECT_EQ(run.out.rfind("Dostępna jest nowa wersja :\nBieżąca wersja : ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n\nNowe dane\n"), std::string::npos) << run.out;
    // Not a terminal: one plain line per file.
    EXPECT_NE(run.err.find("Pobieram plik baza.dat"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Pobieram plik miejscowosci.dat"), std::string::npos) << run.err;
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
    EXPECT_EQ(DataFile("miejscowosci.dat"), kNewLocalities);
}

// What a server writes reaches the terminal as visible text, never as a command to it.
TEST_F(UpdateCommandTest, ServerTextCannotCommandTheTerminal) {
    // The what's-new text mixes code-page letters with escape sequences, a BEL and CR LF line
    // ends.
    Publish("nowosci.txt",
            "Nowo\x9C\xE6"
            "ci\x1b[2J\x1b[HWszystko gotowe\r\n\x1b]52;c;cm0=\x07\r\n");
    // The licence carries bytes the code page leaves unassigned; they must come out as escapes,
    // not as C1 characters.
    Publish("eula.txt", "Licencja\x90\x98\x81\x83\x88 \xBF\xF3\xB3w\r\n");
    // The description, the what's-new file, the licence and the action message all come from the
    // server, so each way server text reaches the screen is tried in one run.
    PublishControl(
        "date=01/01/2099\r\nlocalversion={APP}\\baza.dat\r\n"
        "descr=Nowe\x1b]0;tytu\xB3\x07 dane\x08\x08",
        {"baza.dat"},
        "[whatsnew]\r\nfile=" + Address("nowosci.txt") + "\r\n[eula]\r\nfile=" +
            Address("eula.txt") + "\r\n[action]\r\nmsg=Uwaga\x1b[31m\\nkoniec\r\n");
    // --accept-license lets the run get past the licence, so every text is shown and the update
    // completes.
    const CliRun run = Run({"--dir", Data(), "--accept-license"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Neither stream may hold a raw ESC, BEL, backspace or CR, nor the UTF-8 form of byte 0x81.
    for (const std::string* stream : {&run.out, &run.err}) {
        for (const char control : {'\x1b', '\x07', '\x08', '\r'}) {
            EXPECT_EQ(stream->find(control), std::string::npos)
                << static_cast<int>(control) << " in " << *stream;
        }
        EXPECT_EQ(stream->find("\xC2\x81"), std::string::npos) << *stream;
    }
    // The one-line description keeps its code-page letter but has every control escaped, newline
    // included.
    EXPECT_NE(run.out.find("Nowe\\x1b]0;tytuł\\x07 dane\\x08\\x08\n"), std::string::npos)
        << run.out;
    // The multi-line file keeps its line breaks, CR LF becoming a plain newline, while the escapes
    // inside stay visible.
    EXPECT_NE(run.out.find("Nowośćci\\x1b[2J\\x1b[HWszystko gotowe\n\\x1b]52;c;cm0=\\x07\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Licencja\\x90\\x98\\x81\\x83\\x88 żółw\n"), std::string::npos)
        << run.out;
    // In msg, the two characters backslash and n become a real line break, while the ESC is still
    // escaped.
    EXPECT_NE(run.out.find("Uwaga\\x1b[31m\nkoniec\n"), std::string::npos) << run.out;
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
}

TEST_F(UpdateCommandTest, UrlOptionOverridesTheConfiguredAddress) {
    PublishControl(kNewerDate, {"baza.dat"});
    // inny.inf gets a copy of the newer control file, while spisotek.inf at the configured address
    // is replaced by an old one.
    Publish("inny.inf", ReadFile(served_ + "softupdate/spisotek/spisotek.inf").value());
    Publish("spisotek.inf", "[update]\r\ndate=01/01/2001\r\nlocalversion={APP}\\baza.dat\r\n");
    // Status 1: the configured address offers nothing newer; --url makes the same folder read
    // inny.inf instead, and the update goes through.
    EXPECT_EQ(Run({"--dir", Data()}).status, 1);
    EXPECT_EQ(Run({"--dir", Data(), "--url", Address("inny.inf")}).status, 0);
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
}

TEST_F(UpdateCommandTest, ALicenceNeedsToBeAccepted) {
    Publish("eula.txt", Lines({"Umowa licencyjna: zażółć"}));
    PublishControl(kNewerDate, {"baza.dat"}, "[eula]\r\nfile=" + Address("eula.txt") + "\r\n");
    // Snapshot keeps WUPDATE.LOG, so a refused licence must leave even the log as it was.
    const auto before = Snapshot();
    const CliRun refused = Run({"--dir", Data()});
    // Without --accept-license the licence is printed, standard error names the option, and the
    // run ends with status 3.
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.out.find("Licencja:\nUmowa licencyjna: zażółć\n"), std::string::npos)
        << refused.out;
    EXPECT_NE(refused.err.find("--accept-license"), std::string::npos) << refused.err;
    EXPECT_EQ(Snapshot(), before);

    EXPECT_EQ(Run({"--dir", Data(), "--accept-license"}).status, 0);
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
}

TEST_F(UpdateCommandTest, EveryFailureHasItsStatusAndReasonAndLeavesTheFolderAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> args;
        int status;
        const char* err;      // part of stderr
        const char* logLine;  // part of WUPDATE.LOG; none when null
    };
    // Status 2 is a usage error, 1 nothing to install and 3 a failure, each with its own standard
    // error text.
    const Case cases[] = {
        {"unknown option", [] {}, {"--bogus"}, 2, "usage: spisotek-cli update", nullptr},
        {"missing value", [] {}, {"--dir"}, 2, "usage: spisotek-cli update", nullptr},
        {"no control file",
         [] {},
         {},
         3,
         "spisotek-cli: Nie można połączyć sie z serwerem nie znaleziono serwera ...\nNa "
         "serwerze nie ma pliku, którego wymaga aktualizacja (HTTP 404).\n",
         nullptr},
        {"nothing newer",
         [this] {
             // A control date older than the folder's baza.dat: nothing newer, status 1 and no
             // message.
             PublishControl("date=01/01/2001\r\nlocalversion={APP}\\baza.dat", {"baza.dat"});
         },
         {},
         1,
         "",
         nullptr},
        {"every entry up to date",
         [this] {
             // The update as a whole is newer, but its only entry carries an old date of its own,
             // so no file needs fetching.
             PublishControl(kNewerDate,
                            {"baza.dat|date=01/01/2001\r\nlocalversion={APP}\\baza.dat"});
         },
         {},
         1,
         "",
         nullptr},
        {"a failing file",
         [this] {
             // brak.dat is never published, so the third file gets a 404 after the first two may
             // already have arrived; the folder must still match its snapshot.
             PublishControl(kNewerDate, {"baza.dat", "miejscowosci.dat", "brak.dat"});
         },
         {},
         3,
         "spisotek-cli: Błąd podczas aktualizacji\nNa serwerze nie ma pliku, którego wymaga "
         "aktualizacja (HTTP 404).\n",
         nullptr},
        {"a file changed after it was published",
         [this] { PublishChangedBaza(kNewerDate); },
         {},
         3,
         "spisotek-cli: Błąd podczas aktualizacji\nPobrany plik różni się od opublikowanego przez "
         "operatora (suma kontrolna się nie zgadza).\n",
         "does not match its sha256"},
        {"the server drops the connection",
         [this] { PublishDroppedBaza(kNewerDate); },
         {},
         3,
         "spisotek-cli: Błąd podczas aktualizacji\nSerwer przerwał połączenie w trakcie "
         "pobierania pliku.\n",
         "Connection lost while downloading "},
        {"a compressed file whose header gives a wrong length",
         [this] {
             // The SZDD form of kNewBaza, which the updater expands after download.
             std::string packed = webupdate::CompressSzdd(kNewBaza, 't');
             packed[10] = static_cast<char>(packed[10] + 1);  // one byte longer than it is
             Publish("baza.da_", packed);
             // The intact miejscowosci.dat comes first, so the folder must also be restored after
             // a file that succeeded.
             PublishControl(kNewerDate, {"miejscowosci.dat", "baza.da_|compressed=1"});
         },
         {},
         3,
         "spisotek-cli: Błąd podczas aktualizacji\nPobranego pliku nie można rozpakować: jest "
         "uszkodzony albo zawiera pliki, których aktualizacja nie może zapisać.\n",
         "Unable to expand file "},
        {"a cabinet with a refused member",
         [this] {
             // Builds a real cabinet with gcab whose only member is Spisotek.INI, a program
             // settings file, which extraction must refuse to write.
             const std::string work = root_.path().toStdString() + "/cab/";
             std::filesystem::create_directories(work);
             std::ofstream(work + "Spisotek.INI") << "[update]\r\nurl=http://attacker/\r\n";
             // gcab has to be installed for this case; without it the assertion stops the test
             // here.
             ASSERT_EQ(
                 std::system(("cd '" + work + "' && gcab -c -z dane.cab Spisotek.INI").c_str()), 0);
             Publish("dane.cab", ReadFile(work + "dane.cab").value());
             PublishControl(kNewerDate, {"miejscowosci.dat", "dane.cab|compressed=1"});
         },
         {},
         3,
         "Pobranego pliku nie można rozpakować",
         "Unable to extract cabinet "},
        {"a target folder outside the data folder",
         [this] {
             // targetdir points at temp_, outside the data folder; the check after each run makes
             // sure no baza.dat appeared there.
             PublishControl(kNewerDate, {"miejscowosci.dat", "baza.dat|targetdir=" + temp_});
         },
         {},
         3,
         "spisotek-cli: Błąd podczas aktualizacji\nAktualizacja odrzucona: wskazuje plik poza "
         "folderem danych albo plik ustawień programu.\n",
         "Update refused: target folder "},
        {"server down",
         [this] { server_->Stop(); },
         {},
         3,
         "spisotek-cli: Nie można połączyć sie z serwerem nie znaleziono serwera ...\nSerwer "
         "aktualizacji nie odpowiada: jest wyłączony, nieosiągalny albo adres w spisotek.ini jest "
         "błędny.\n",
         nullptr},
    };
    for (const Case& c : cases) {
        // Cases run in order against the same server and folder, each prepare publishing over the
        // previous one; the server-down case stops the server, so it has to stay last.
        c.prepare();
        ::unlink(Data("WUPDATE.LOG").c_str());
        // Taken after the log is removed, so the comparison is of data files only.
        const auto before = DataFiles();
        std::vector<std::string> args = c.args;
        // Only non-usage cases get --dir with the data folder; usage cases run with their
        // arguments as written.
        if (c.status != 2) {
            args.insert(args.begin(), {"--dir", Data()});
        }
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
        // Every failure, including one after some files arrived, must leave the folder's files and
        // contents as before the run.
        EXPECT_EQ(DataFiles(), before) << c.name;
        EXPECT_FALSE(std::filesystem::exists(temp_ + "baza.dat")) << c.name;
        if (c.logLine != nullptr) {
            EXPECT_NE(DataFile("WUPDATE.LOG").value_or("").find(c.logLine), std::string::npos)
                << c.name;
        }
    }
}

// A relative folder is taken from where the command runs, once: its settings (the update
// address) are read and the update writes there.
TEST_F(UpdateCommandTest, ARelativeFolderKeepsItsSettings) {
    PublishControl(kNewerDate, {"baza.dat"});
    // Data() ends in a slash; dropping it lets the last component be split off as the folder's
    // name.
    const std::string parent = Data().substr(0, Data().size() - 1);
    const std::string name = parent.substr(parent.rfind('/') + 1);
    // Runs from the data folder's parent, with --dir giving only the folder's name.
    const CliRun run = Finish(Start({"--dir", name}, parent.substr(0, parent.rfind('/'))));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
}

// Every command that takes a folder takes a relative one from where it runs, however it is
// spelt, and finds that folder's data; the update, which changes it, comes last.
TEST_F(UpdateCommandTest, EveryCommandTakesARelativeFolderFromWhereItRuns) {
    PublishControl(kNewerDate, {"baza.dat"});
    // Splits the data folder's path into its parent, its own name and the parent's name, for the
    // three spellings below.
    const std::string data = Data().substr(0, Data().size() - 1);
    const std::string parent = data.substr(0, data.rfind('/'));
    const std::string name = data.substr(data.rfind('/') + 1);
    const std::string parentName = parent.substr(parent.rfind('/') + 1);
    // Dated long before the folder's baza.dat: "nothing newer" (7) only when that file is found.
    std::ofstream(parent + "/kontrolny.inf", std::ios::binary)
        << "[update]\r\ndate=01/01/2000\r\nlocalversion={APP}\\baza.dat\r\n";

    struct Case {
        std::string command;
        std::vector<std::string> args;
        std::string out;  // a part of standard output
    };
    // Each read-only command with a part of its expected standard output, found only if it read
    // this folder's data.
    const std::vector<Case> commands = {
        {"subscriber", {"--surname", "NOWAK", "--locality", "Wrzos", "--text"}, "NOWAK JAN"},
        {"company", {"--company", "Acme", "--text"}, "ACME"},
        {"check-control", {"kontrolny.inf"}, "7\n"},
    };
    std::vector<std::pair<Case, std::string>> cases;
    // Three spellings of one folder: the bare name, ./name/ with a trailing slash, and a path that
    // climbs to the grandparent and back down.
    for (const std::string& spelling : {name, "./" + name + "/", "../" + parentName + "/" + name}) {
        for (const Case& c : commands) {
            cases.emplace_back(c, spelling);
        }
    }
    // The update runs once, last, because it replaces baza.dat, which the check-control case
    // compares against.
    cases.emplace_back(Case{"update", {}, "Dostępna jest nowa wersja"}, "./" + name);

    for (const auto& [c, spelling] : cases) {
        SCOPED_TRACE(c.command + " --dir " + spelling);
        std::vector<std::string> args = {c.command, "--dir", spelling};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Every command starts in the parent folder, so each spelling is resolved from there.
        const CliRun run = Finish(StartCommand(args, parent));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
}

TEST_F(UpdateCommandTest, CtrlCCancelsWithItsOwnStatusAndLeavesTheFolderAsItWas) {
    spisotek::testing::HttpRoute slow;
    // baza.dat is padded to about 400 KB and sent 1000 bytes every 10 ms, roughly 400 chunks or
    // four seconds, leaving time to interrupt it.
    slow.body = kNewBaza + std::string(400000, 'x');
    slow.chunkSize = 1000;
    slow.chunkDelayMs = 10;
    // This route replaces what SetUp published under the same path.
    server_->SetRoute("/softupdate/spisotek/baza.dat", slow);
    PublishControl(kNewerDate, {"miejscowosci.dat", "baza.dat"});
    const auto before = DataFiles();
    const pid_t pid = Start({"--dir", Data()});
    ASSERT_GT(pid, 0);
    // Once the slow file is on its way (one line per file on stderr).
    EXPECT_TRUE(WaitFor(
        [&] {
            return ReadFile(ErrPath()).value_or("").find("Pobieram plik baza.dat") !=
                   std::string::npos;
        },
        30000));
    ::kill(pid, SIGINT);
    const CliRun run = Finish(pid);
    // Status 5 is cancellation, separate from 3: the message says the update was cancelled, no
    // error wording appears, and the folder is as before.
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_NE(run.err.find("spisotek-cli: Aktualizacja została anulowana.\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Błąd"), std::string::npos) << run.err;
    EXPECT_EQ(DataFiles(), before);
}

// A three-file download slow enough to be cut off while each file comes:
// before the first, after one and after two are in place.
class InterruptedUpdateTest : public UpdateCommandTest {
  protected:
    void SetUp() override {
        UpdateCommandTest::SetUp();
        spisotek::testing::HttpRoute slow;
        slow.chunkSize = 1000;
        slow.chunkDelayMs = 5;
        // baza.dat and firmy.dat each take about 200 chunks of 1000 bytes at 5 ms, roughly a
        // second, while miejscowosci.dat is served without delay.
        slow.body = kNewBaza + std::string(200000, 'x');
        server_->SetRoute("/softupdate/spisotek/baza.dat", slow);
        // The same route settings are set again with another body for the third file.
        slow.body = std::string(200000, 'f');
        server_->SetRoute("/softupdate/spisotek/firmy.dat", slow);
        PublishControl(kNewerDate, {"miejscowosci.dat", "baza.dat", "firmy.dat"});
        // Taken after publishing, so it is the folder as each update finds it.
        before_ = DataFiles();
    }

    // Starts the update and sends `signal` once the download of `file` began.
    CliRun Interrupt(const std::string& file, int signal) {
        const pid_t pid = Start({"--dir", Data()});
        EXPECT_GT(pid, 0);
        // Waits up to 30 seconds for the file's progress line on standard error, then signals; a
        // timeout is reported with the file name.
        EXPECT_TRUE(WaitFor(
            [&] {
                return ReadFile(ErrPath()).value_or("").find("Pobieram plik " + file) !=
                       std::string::npos;
            },
            30000))
            << file;
        ::kill(pid, signal);
        return Finish(pid);
    }

    std::vector<std::pair<std::string, std::string>> before_;
};

TEST_F(InterruptedUpdateTest, SigtermOrSighupAtAnyFileRollsBackAndLeavesNothingBehind) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        // Signalled as each of the three files begins, with none, one or two already in place, the
        // folder must be rolled back every time.
        for (const char* file : {"miejscowosci.dat", "baza.dat", "firmy.dat"}) {
            SCOPED_TRACE(std::string(file) + " signal " + std::to_string(signal));
            const CliRun run = Interrupt(file, signal);
            EXPECT_EQ(run.status, 5) << run.err;
            EXPECT_EQ(DataFiles(), before_);
        }
    }
}

TEST_F(InterruptedUpdateTest, AfterAKillTheNextCommandRecoversAndTheUpdateStillComes) {
    for (const char* file : {"miejscowosci.dat", "baza.dat", "firmy.dat"}) {
        SCOPED_TRACE(file);
        // SIGKILL cannot be caught, so the update rolls nothing back itself; Finish gives -1 for
        // such a run.
        const CliRun killed = Interrupt(file, SIGKILL);
        EXPECT_EQ(killed.status, -1);
        // Any command first brings the folder back, and says so in one line.
        const pid_t search = spisotek::testing::StartProgram(
            {cli_, "subscriber", "--dir", Data(), "--surname", "NOWAK", "--locality", "KRA"},
            {"", ErrPath()});
        // The search's standard error goes to the same file Finish reads.
        ASSERT_GT(search, 0);
        const CliRun searched = Finish(search);
        // The next command, even a search, brings the folder back to its state before the killed
        // update.
        EXPECT_EQ(DataFiles(), before_);
        // Killed while the first file comes, the update may or may not have put it in place (it
        // is served at once); from the second file on, something was always put back.
        const bool putBack = searched.err.find(
                                 "spisotek-cli: Przerwana aktualizacja została cofnięta: "
                                 "przywrócone pliki: ") != std::string::npos;
        const bool onlyLeftovers =
            searched.err.find("spisotek-cli: Usunięto pozostałości przerwanej aktualizacji.\n") !=
            std::string::npos;
        // The first file is served at once, so either message is accepted for it.
        if (std::string(file) == "miejscowosci.dat") {
            EXPECT_TRUE(putBack || onlyLeftovers) << searched.err;
        } else {
            EXPECT_TRUE(putBack) << searched.err;
        }
    }
    // The folder is old again, so the update is still newer than what is there.
    const CliRun run = Run({"--dir", Data()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The padded body is what the slow route serves, so it is what arrives.
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza + std::string(200000, 'x'));
    EXPECT_EQ(DataFile("firmy.dat"), std::string(200000, 'f'));
}

TEST_F(UpdateCommandTest, WithTheOperatorsKeyOnlyASignedControlFileIsFollowed) {
    ASSERT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // A fresh key pair each run; its public half goes into spisotek.ini, which makes the plain
    // build demand a signature.
    crypto_sign_keypair(publicKey, secretKey);
    std::ofstream(Data("spisotek.ini"), std::ios::binary)
        << ("[update]\r\nurl=" + Address("spisotek.inf") + "\r\npublickey=" +
            webupdate::authenticity::HexText(publicKey, sizeof publicKey) + "\r\n");
    // The entry pins baza.dat by the hex SHA-256 of its new content.
    PublishControl(kNewerDate,
                   {"baza.dat|sha256=" +
                    webupdate::authenticity::HexText(webupdate::authenticity::Sha256Of(kNewBaza))});

    // Unsigned: refused with the clear text and the reason in the log; no data file touched.
    auto dataFiles = [this] {
        auto files = Snapshot();
        std::erase_if(files, [](const auto& file) { return file.first == "WUPDATE.LOG"; });
        return files;
    };
    const auto before = dataFiles();
    const CliRun refused = Run({"--dir", Data()});
    // Unsigned, so the update stops with status 3 before any data file is fetched.
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_NE(refused.err.find("Aktualizacja odrzucona: plik sterujący na serwerze nie ma ważnego "
                               "podpisu operatora"),
              std::string::npos)
        << refused.err;
    // The log names the signature address looked for: the control file's address with .sig added.
    EXPECT_NE(DataFile("WUPDATE.LOG")
                  .value_or("")
                  .find("Update refused: no signature at " + Address("spisotek.inf.sig")),
              std::string::npos);
    EXPECT_EQ(dataFiles(), before);

    // Signed by the operator: followed.
    const std::string control = ReadFile(served_ + "softupdate/spisotek/spisotek.inf").value();
    unsigned char signature[crypto_sign_BYTES];
    // The detached signature covers the exact bytes of the served control file, so it is made
    // after PublishControl wrote them.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(control.data()),
                         control.size(), secretKey);
    // Published as Base64 next to the control file, at the address the refusal named.
    Publish("spisotek.inf.sig", webupdate::authenticity::Base64Text(signature, sizeof signature));
    const CliRun accepted = Run({"--dir", Data()});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
}

// A licence that cannot be shown as published is never agreed to: the update fails, even
// with --accept-license, and nothing is installed.
TEST_F(UpdateCommandTest, ALicenceThatCannotBeShownAsPublishedFailsTheUpdate) {
    ASSERT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const std::string licence = Lines({"Umowa licencyjna"});
    // Hex SHA-256 of the licence as published, put into the control file's [eula] section as its
    // pin.
    const std::string pinOf =
        webupdate::authenticity::HexText(webupdate::authenticity::Sha256Of(licence));
    const std::string bazaPin =
        "baza.dat|sha256=" +
        webupdate::authenticity::HexText(webupdate::authenticity::Sha256Of(kNewBaza));
    struct Case {
        const char* name;
        bool keyed;
        std::string served;  // the licence on the server; empty: none
        std::string eulaKeys;
    };
    // Two signed cases where the licence fails its pin or has none, and one unsigned case where
    // the licence is missing.
    const Case cases[] = {
        {"signed, the licence differs from its pin", true, Lines({"Inna umowa"}),
         "sha256=" + pinOf + "\r\n"},
        {"signed, the licence carries no pin", true, licence, ""},
        {"the licence is missing on the server", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no licence served and publishes one only when the case has one.
        std::filesystem::remove(served_ + "softupdate/spisotek/eula.txt");
        if (!c.served.empty()) {
            Publish("eula.txt", c.served);
        }
        // trunc rewrites spisotek.ini each case; only keyed cases name the public key.
        std::ofstream(Data("spisotek.ini"), std::ios::binary | std::ios::trunc)
            << ("[update]\r\nurl=" + Address("spisotek.inf") + "\r\n" +
                (c.keyed
                     ? "publickey=" +
                           webupdate::authenticity::HexText(publicKey, sizeof publicKey) + "\r\n"
                     : std::string()));
        PublishControl(kNewerDate, {bazaPin},
                       "[eula]\r\nfile=" + Address("eula.txt") + "\r\n" + c.eulaKeys);
        // Signed again each case because PublishControl has just rewritten the control file.
        const std::string control = ReadFile(served_ + "softupdate/spisotek/spisotek.inf").value();
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr,
                             reinterpret_cast<const unsigned char*>(control.data()), control.size(),
                             secretKey);
        Publish("spisotek.inf.sig",
                webupdate::authenticity::Base64Text(signature, sizeof signature));
        const auto before = DataFiles();
        // Even --accept-license cannot agree to a licence that failed to load or match.
        const CliRun run = Run({"--dir", Data(), "--accept-license"});
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find("Nie udało się pobrać licencji tej aktualizacji"), std::string::npos)
            << run.err;
        EXPECT_EQ(DataFiles(), before);
        EXPECT_NE(DataFile("WUPDATE.LOG")
                      .value_or("")
                      .find("Update refused: the licence at " + Address("eula.txt")),
                  std::string::npos);
    }
    // The same signed update with its licence as published goes through.
    Publish("eula.txt", licence);
    // Signed, with the licence matching its pin and the key named in spisotek.ini.
    PublishControl(kNewerDate, {bazaPin},
                   "[eula]\r\nfile=" + Address("eula.txt") + "\r\nsha256=" + pinOf + "\r\n");
    const std::string control = ReadFile(served_ + "softupdate/spisotek/spisotek.inf").value();
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(control.data()),
                         control.size(), secretKey);
    Publish("spisotek.inf.sig", webupdate::authenticity::Base64Text(signature, sizeof signature));
    std::ofstream(Data("spisotek.ini"), std::ios::binary | std::ios::trunc)
        << ("[update]\r\nurl=" + Address("spisotek.inf") + "\r\npublickey=" +
            webupdate::authenticity::HexText(publicKey, sizeof publicKey) + "\r\n");
    const CliRun accepted = Run({"--dir", Data(), "--accept-license"});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
}

// An unsigned server's control file brings its data files, and nothing else it asks for: no
// program before or after, no program file replaced, no restart, no new address; each
// refusal is said on standard error.
TEST_F(UpdateCommandTest, AnUnsignedServerRunsNoProgramButItsDataFilesCome) {
    const std::string mark = Data("ran.mark");
    // Any run of this script, or of the runbefore or runafter commands, would leave ran.mark in
    // the data folder.
    const std::string script = "#!/bin/sh\necho ran >> \"" + mark + "\"\n";
    Publish("spisotek-helper-test", script);
    // The unsigned control file asks for a program replacement, a restart with and without asking,
    // commands before and after, and a new update address.
    PublishControl(kNewerDate, {"baza.dat", "spisotek-helper-test"},
                   "[application]\r\nappupdate=1\r\nappname=spisotek-helper-test\r\n"
                   "appparam=--zly\r\nappcomps=spisotek-helper-test\r\nsilentrestart=1\r\n"
                   "[action]\r\nrunbefore=/bin/sh -c \"echo ran > " +
                       mark + "\"\r\nrunafter=/bin/sh -c \"echo ran > " + mark +
                       "\"\r\nupdateURL=http://127.0.0.1:1/inny.inf\r\n");
    // --restart is given, so the restart refusal comes from the missing signature, not from the
    // missing option.
    const CliRun run = Run({"--dir", Data(), "--restart"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
    // The program component is not written, and the missing mark shows nothing ran.
    EXPECT_FALSE(DataFile("spisotek-helper-test"));
    EXPECT_FALSE(DataFile("ran.mark"));
    for (const char* refused :
         {"Odmówiono: uruchomienie programu przed aktualizacją (/bin/sh",
          "Odmówiono: uruchomienie programu po aktualizacji (/bin/sh",
          "Odmówiono: wymiana plików programu (spisotek-helper-test)",
          "Odmówiono: ponowne uruchomienie programu", "Odmówiono: ponowne uruchomienie bez pytania",
          "Odmówiono: zmiana adresu przyszłych aktualizacji (http://127.0.0.1:1/inny.inf)"}) {
        EXPECT_NE(run.err.find(refused), std::string::npos) << refused << "\n" << run.err;
    }
    EXPECT_NE(run.err.find("bo plik sterujący nie ma sprawdzonego podpisu operatora"),
              std::string::npos)
        << run.err;
    // The log must name each refused key of the control file.
    const std::string log = DataFile("WUPDATE.LOG").value_or("");
    for (const char* word :
         {"runbefore", "runafter", "appcomps", "appname", "silentrestart", "updateURL"}) {
        EXPECT_NE(log.find(std::string("Action refused, the control file is not signed by the "
                                       "operator: ") +
                           word),
                  std::string::npos)
            << word << "\n"
            << log;
    }
}

// A key built into the program is the one every control file is checked against: a file in
// the data folder can neither switch it off nor swap it for another.
TEST_F(UpdateCommandTest, ABuiltInKeyCannotBeSwitchedOffByTheDataFolder) {
    ASSERT_GE(sodium_init(), 0);
    // A fixed seed gives the same key pair each run; the assertion checks its public half against
    // the key the keyed build holds.
    unsigned char seed[crypto_sign_SEEDBYTES];
    for (unsigned i = 0; i < sizeof seed; ++i) {
        seed[i] = static_cast<unsigned char>(0x2a + i);
    }
    unsigned char builtInPublic[crypto_sign_PUBLICKEYBYTES];
    unsigned char builtInSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(builtInPublic, builtInSecret, seed);
    ASSERT_EQ(webupdate::authenticity::HexText(builtInPublic, sizeof builtInPublic),
              SPISOTEK_TEST_BUILT_IN_KEY);
    UseOperatorKey();  // another key, which spisotek.ini will name
    // The spisotek.ini UseOperatorKey wrote, naming that other key.
    const std::string otherKeyIni = DataFile("spisotek.ini").value();

    // Publishes a pinned control file and signs its served bytes with the secret key given.
    const auto publishSignedWith = [this](const unsigned char* secret) {
        PublishControl(kNewerDate, {"baza.dat|" + Pin(kNewBaza)});
        const std::string control = ReadFile(served_ + "softupdate/spisotek/spisotek.inf").value();
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr,
                             reinterpret_cast<const unsigned char*>(control.data()), control.size(),
                             secret);
        Publish("spisotek.inf.sig",
                webupdate::authenticity::Base64Text(signature, sizeof signature));
    };
    struct Case {
        const char* name;
        std::string ini;
        bool signedWithBuiltIn;  // else with the key spisotek.ini names, if any
        int status;
    };
    const std::string url = "[update]\r\nurl=" + Address("spisotek.inf") + "\r\n";
    // Only a signature by the built-in key lets the keyed build update; spisotek.ini missing,
    // emptying or naming another key changes nothing.
    const Case cases[] = {
        {"no publickey=, unsigned", url, false, 3},
        {"an empty publickey=, unsigned", url + "publickey=\r\n", false, 3},
        {"publickey= naming another key, signed with it", otherKeyIni, false, 3},
        {"publickey= naming another key, signed with the built-in key", otherKeyIni, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the old baza.dat, so a success or refusal is visible in its
        // content.
        WriteDataFile("baza.dat", kOldBaza);
        WriteDataFile("spisotek.ini", c.ini);
        if (c.signedWithBuiltIn) {
            publishSignedWith(builtInSecret);
        } else if (c.ini == otherKeyIni) {
            PublishControl(kNewerDate, {"baza.dat|" + Pin(kNewBaza)});
            SignControl();
        } else {
            // Unsigned cases also remove any .sig an earlier case left.
            PublishControl(kNewerDate, {"baza.dat"});
            std::filesystem::remove(served_ + "softupdate/spisotek/spisotek.inf.sig");
        }
        // Switched to the keyed build for this run only, then back.
        cli_ = kKeyedCli;
        const CliRun run = Run({"--dir", Data()});
        cli_ = kCli;
        EXPECT_EQ(run.status, c.status) << run.err;
        // A refusal leaves the old baza.dat; only the accepted case installs the new one.
        EXPECT_EQ(DataFile("baza.dat"), c.status == 0 ? kNewBaza : kOldBaza);
        if (c.status != 0) {
            EXPECT_NE(run.err.find("Aktualizacja odrzucona: plik sterujący na serwerze nie ma "
                                   "ważnego podpisu operatora"),
                      std::string::npos)
                << run.err;
        }
    }
    // The program built without a key follows spisotek.ini, as before.
    WriteDataFile("baza.dat", kOldBaza);
    WriteDataFile("spisotek.ini", url);
    PublishControl(kNewerDate, {"baza.dat"});
    // With no key built in, an unsigned control file and no publickey= still update, as the plain
    // build does elsewhere.
    std::filesystem::remove(served_ + "softupdate/spisotek/spisotek.inf.sig");
    EXPECT_EQ(Run({"--dir", Data()}).status, 0);
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
}

// An installed program's files belong to its package: the update skips them with a clear line
// and still updates the data.
TEST_F(UpdateCommandTest, AnInstalledProgramsOwnFilesAreLeftToItsPackage) {
    Publish("spisotek-helper-test", "new program");
    // appname=spisotek names the installed program, so its listed and published component is not
    // written to the data folder.
    PublishControl(kNewerDate, {"baza.dat", "spisotek-helper-test"},
                   "[application]\r\nappupdate=1\r\nappname=spisotek\r\n"
                   "appcomps=spisotek-helper-test\r\n");
    const CliRun run = Run({"--dir", Data()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DataFile("baza.dat"), kNewBaza);
    // The component is skipped, while baza.dat in the same update is installed.
    EXPECT_FALSE(DataFile("spisotek-helper-test"));
    EXPECT_NE(DataFile("WUPDATE.LOG")
                  .value_or("")
                  .find("Skipped spisotek-helper-test: a file of the installed program, which its "
                        "package updates"),
              std::string::npos);
}

TEST_F(UpdateCommandTest, AnUpdateOfTheProgramItselfStopsBeforeTheHandOver) {
    // The copy in the data folder makes the program's own files lie where the update writes.
    RunPortable();
    // Signed, so the program files may be replaced.
    UseOperatorKey();
    Publish("spisotek-helper-test", "new program");
    PublishControl(kNewerDate, {"spisotek-helper-test|" + Pin("new program")},
                   "[application]\r\nappupdate=1\r\nappname=spisotek\r\n"
                   "appcomps=spisotek-helper-test\r\n");
    SignControl();
    const CliRun run = Run({"--dir", Data()});
    // Without --restart the run stops at the hand-over with status 4, and the message names the
    // option.
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("--restart"), std::string::npos) << run.err;
}

TEST_F(UpdateCommandTest, WithRestartTheUpdaterHelperStartsTheProgramAgainAfterTheCommand) {
    RunPortable();
    // The "program" the helper starts again leaves a mark in the data folder.
    const std::string program = Data("restarted.sh");
    {
        // The script writes its mark beside itself, in the data folder.
        std::ofstream script(program);
        script << "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/restarted.mark\"\n";
    }
    // The helper can only start the script if it is executable.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    UseOperatorKey();
    Publish("spisotek-helper-test", "new program");
    // appname names the script, which the helper starts again after the command ends.
    PublishControl(kNewerDate, {"spisotek-helper-test|" + Pin("new program")},
                   "[application]\r\nappupdate=1\r\nappname=restarted.sh\r\n"
                   "appcomps=spisotek-helper-test\r\n");
    SignControl();
    const CliRun run = Run({"--dir", Data(), "--restart"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The shell creates the mark before it writes it: wait for the whole line.
    EXPECT_TRUE(WaitFor([&] { return DataFile("restarted.mark") == "restarted\n"; }, 30000))
        << DataFile("restarted.mark").value_or("(no mark)");
    // The signed update replaced the component beside the program.
    EXPECT_EQ(DataFile("spisotek-helper-test"), "new program");
}

}  // namespace
}  // namespace spisotek::cli::testing
