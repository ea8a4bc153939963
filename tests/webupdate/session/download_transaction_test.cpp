// The download step as one transaction of the data folder: whatever the
// engine writes there through its file system is undone unless the whole
// download succeeds, and nothing else is touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fstream>

#include "webupdate/inout_error.h"
#include "webupdate/os/faulty_file_system.h"
#include "webupdate/os/replacing_file.h"
#include "webupdate/session/scripted_engine.h"
#include "webupdate/session/update_settings.h"
#include "webupdate/session/update_steps.h"

namespace spisotek::webupdate::session::testing {
namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> Entries(const std::string& folder) {
    QStringList names = QDir(QString::fromStdString(folder))
                            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                       QDir::Hidden | QDir::System);
    names.sort();
    std::vector<std::string> result;
    for (const QString& name : names) {
        result.push_back(name.toStdString());
    }
    return result;
}

class DownloadTransactionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = QFile::encodeName(dir_.path()).toStdString() + "/";
        Write(root_ + "baza.dat", "stara baza");
        Write(root_ + "firmy.dat", "stare firmy");
        Write(root_ + "WUPDATE.LOG", "line 1\n");
        ASSERT_EQ(::mkdir((root_ + "obrazy").c_str(), 0700), 0);
        Write(root_ + "obrazy/tlo.jpg", "stary obraz");
        engine_.SetDataFolder(root_);
        engine_.files = {{"baza.dat"}, {"firmy.dat"}};
    }

    // What the engine does during a download, through its own file system,
    // answering `result`.
    std::function<int(ScriptedEngine&)> Writes(int result) {
        return [this, result](ScriptedEngine& engine) {
            os::FileSystem& fs = engine.FileSystemRef();
            EXPECT_TRUE(os::WriteFileReplacing(fs, root_ + "baza.dat", "nowa baza"));
            EXPECT_TRUE(os::WriteFileReplacing(fs, root_ + "obrazy/tlo.jpg", "nowy obraz"));
            EXPECT_TRUE(fs.MakeFolder(root_ + "nowy/glebszy"));
            EXPECT_TRUE(os::WriteFileReplacing(fs, root_ + "nowy/glebszy/plik", "x"));
            EXPECT_TRUE(os::WriteFileReplacing(fs, root_ + "miejscowosci.dat", "nowa lista"));
            EXPECT_TRUE(fs.Remove(root_ + "firmy.dat"));
            const int log = fs.OpenForAppend(root_ + "WUPDATE.LOG");
            EXPECT_TRUE(fs.WriteAll(log, "line 2\n", 7) && fs.Close(log));
            return result;
        };
    }

    QTemporaryDir dir_;
    std::string root_;
    ScriptedEngine engine_;
};

TEST_F(DownloadTransactionTest, AFailedDownloadPutsBackEverythingItWroteButKeepsTheLog) {
    engine_.download = Writes(-1);
    UpdateSteps steps(engine_);
    steps.BuildFiles();
    EXPECT_FALSE(steps.Download());
    EXPECT_TRUE(steps.NotRestored().empty());
    EXPECT_TRUE(engine_.Aborted());
    EXPECT_EQ(ReadFile(root_ + "baza.dat"), "stara baza");
    EXPECT_EQ(ReadFile(root_ + "firmy.dat"), "stare firmy");
    EXPECT_EQ(ReadFile(root_ + "obrazy/tlo.jpg"), "stary obraz");
    EXPECT_EQ(ReadFile(root_ + "WUPDATE.LOG"), "line 1\nline 2\n");
    EXPECT_EQ(Entries(root_),
              (std::vector<std::string>{"WUPDATE.LOG", "baza.dat", "firmy.dat", "obrazy"}));
    EXPECT_EQ(Entries(root_ + "obrazy"), std::vector<std::string>{"tlo.jpg"});
    // The engine has its own file system back.
    EXPECT_EQ(&engine_.FileSystemRef(), &os::RealFileSystem::Instance());
}

TEST_F(DownloadTransactionTest, ASuccessfulDownloadLeavesTheNewFilesAndNothingOfItsOwn) {
    engine_.download = Writes(0);
    UpdateSteps steps(engine_);
    steps.BuildFiles();
    EXPECT_TRUE(steps.Download());
    EXPECT_EQ(ReadFile(root_ + "baza.dat"), "nowa baza");
    EXPECT_EQ(ReadFile(root_ + "obrazy/tlo.jpg"), "nowy obraz");
    EXPECT_EQ(ReadFile(root_ + "nowy/glebszy/plik"), "x");
    EXPECT_EQ(Entries(root_), (std::vector<std::string>{"WUPDATE.LOG", "baza.dat",
                                                        "miejscowosci.dat", "nowy", "obrazy"}));
}

// A file the engine could not write fails the download even when the engine
// itself carried on as if nothing had happened.
TEST_F(DownloadTransactionTest, AWriteThatFailedIsAFailedDownloadWhateverTheEngineAnswers) {
    os::FaultyFileSystem faulty(os::RealFileSystem::Instance());
    faulty.FailEvery(os::FileOperation::kWrite);
    engine_.SetFileSystem(&faulty);
    engine_.download = [this](ScriptedEngine& engine) {
        os::FileSystem& fs = engine.FileSystemRef();
        EXPECT_TRUE(fs.MakeFolder(root_ + "nowy"));
        EXPECT_FALSE(os::WriteFileReplacing(fs, root_ + "baza.dat", "nowa baza"));
        return 0;
    };
    UpdateSteps steps(engine_);
    steps.BuildFiles();
    EXPECT_FALSE(steps.Download());
    EXPECT_EQ(engine_.Failure().cause, FailureCause::kCannotWrite);
    EXPECT_EQ(ReadFile(root_ + "baza.dat"), "stara baza");
    EXPECT_EQ(Entries(root_),
              (std::vector<std::string>{"WUPDATE.LOG", "baza.dat", "firmy.dat", "obrazy"}));
}

// The engine's transfers raise an I/O error for a file they cannot write: the
// download fails by its cause, and the folder is put back as for any failure.
TEST_F(DownloadTransactionTest, AnErrorRaisedWhileWritingIsAFailedDownloadToldByItsCause) {
    struct Case {
        int code;
        FailureCause cause;
    };
    for (const Case& c :
         {Case{ENOSPC, FailureCause::kNoSpace}, Case{EACCES, FailureCause::kCannotWrite}}) {
        SCOPED_TRACE(c.code);
        // An engine of its own for each case: the first cause noted is the one kept.
        ScriptedEngine scripted;
        scripted.SetDataFolder(root_);
        scripted.files = engine_.files;
        scripted.download = [this, code = c.code](ScriptedEngine& engine) -> int {
            os::FileSystem& fs = engine.FileSystemRef();
            EXPECT_TRUE(os::WriteFileReplacing(fs, root_ + "baza.dat", "nowa baza"));
            EXPECT_TRUE(fs.MakeFolder(root_ + "nowy"));
            throw InOutError(code, root_ + "nowy/plik");
        };
        UpdateSteps steps(scripted);
        steps.BuildFiles();
        EXPECT_FALSE(steps.Download());
        EXPECT_TRUE(steps.NotRestored().empty());
        EXPECT_EQ(scripted.Failure().cause, c.cause);
        EXPECT_EQ(ReadFile(root_ + "baza.dat"), "stara baza");
        EXPECT_EQ(Entries(root_),
                  (std::vector<std::string>{"WUPDATE.LOG", "baza.dat", "firmy.dat", "obrazy"}));
        EXPECT_EQ(&scripted.FileSystemRef(), &os::RealFileSystem::Instance());
    }
}

}  // namespace
}  // namespace spisotek::webupdate::session::testing
