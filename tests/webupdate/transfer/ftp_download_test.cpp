/*
 * Runs FileTransfer::DownloadFile over FTP against a local test server that SetUp starts with one
 * user and password. The server serves a scratch root that holds a softupdate folder. Each test
 * writes files under that root, opens a logged-in Connection through Connect, and checks three
 * things: the bytes that land in the target folder, the codes and progress the RecordingHost
 * collects, and that the temp folder ends empty. Connect and every FileTransfer read the same
 * settings_, so a test changes a setting such as ftpPassive before connecting. If the server
 * cannot start, every test is skipped rather than failed.
 */
#include <gtest/gtest.h>

#include "support/ftp_test_server.h"
#include "transfer_test_support.h"
#include "webupdate/transfer/file_transfer.h"

namespace spisotek::webupdate::transfer::test {
namespace {

class FtpDownloadTest : public ::testing::Test {
  protected:
    // Paths from Sub are joined to file names with plain concatenation, so each one ends in a
    // separator. updates_ lies inside root_, which is why the server exposes it as the softupdate
    // folder.
    void SetUp() override {
        root_ = scratch_.Sub("root");
        updates_ = scratch_.Sub("root/softupdate");
        target_ = scratch_.Sub("target");
        settings_.transport = Transport::kFtp;
        settings_.tempDirectory = scratch_.Sub("temp");
        std::string whyNot;
        // GTEST_SKIP here stops the test body from running, so a missing FTP server skips the test
        // and whyNot carries the reason.
        if (!server_.Start(root_, "jan", "tajne", whyNot)) {
            GTEST_SKIP() << "FTP server cannot start: " << whyNot;
        }
    }

    // Reads settings_ at the moment of the call, so a change to ftpPassive must come before
    // Connect. The login comes from these arguments, not from credentials_.
    std::unique_ptr<Connection> Connect(const std::string& user, const std::string& password) {
        return Connection::ConnectFtp(settings_, "127.0.0.1", server_.Port(), {user, password});
    }

    ScratchDir scratch_;
    std::string root_, updates_, target_;
    TransferSettings settings_;
    // Stays empty in these tests: the FTP login goes through Connect's own arguments.
    Credentials credentials_;
    RecordingHost host_;
    spisotek::testing::FtpTestServer server_;
};

TEST_F(FtpDownloadTest, FetchesFromTheDirectoryInPassiveAndActiveMode) {
    const std::string data = Pattern(20000, 7);
    WriteFile(updates_ + "baza.dat", data);
    // Both passes share the server and its files. The old target copy is unlinked and the host
    // reset, so each mode is judged on a fresh download and fresh records.
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        settings_.ftpPassive = passive;
        ::unlink((target_ + "baza.dat").c_str());
        host_ = RecordingHost{};
        auto connection = Connect("jan", "tajne");
        ASSERT_NE(connection, nullptr);
        FileTransfer transfer(settings_, credentials_, host_);
        // The address counts only by its last component.
        ASSERT_TRUE(transfer.DownloadFile(connection.get(), "somewhere\\baza.dat", target_, false,
                                          "softupdate"));
        EXPECT_TRUE(connection->FtpDirectoryEntered());
        EXPECT_EQ(ReadFile(target_ + "baza.dat"), data);
        ASSERT_FALSE(host_.progress.empty());
        EXPECT_EQ(host_.progress.back().pos, 20000);
        EXPECT_EQ(host_.progress.back().size, 20000);  // the size the server reported
        // A successful call records only code 915.
        EXPECT_EQ(host_.Codes(), std::vector<int>{915});
        // The file passes through a temp file first, and none may remain once it is in place.
        EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());

        // A second transfer reuses the logged-in connection.
        WriteFile(updates_ + "second.txt", "two");
        // No reconnect here: the same connection must still be logged in and able to fetch from
        // softupdate.
        ASSERT_TRUE(
            transfer.DownloadFile(connection.get(), "second.txt", target_, false, "softupdate"));
        EXPECT_EQ(ReadFile(target_ + "second.txt"), "two");
    }
}

// A directory that cannot be entered counts as entered all the same: the names are looked up
// where the connection is, the login folder, for this transfer and the ones that follow.
TEST_F(FtpDownloadTest, DirectoryThatCannotBeEnteredLeavesTheLoginFolder) {
    WriteFile(root_ + "top.dat", "from the login folder");
    WriteFile(root_ + "next.dat", "also from there");
    WriteFile(root_ + "plain.txt", "a file, no directory");
    // Three ways to fail entering a folder: no such folder, a plain file, and a path whose middle
    // part is missing. In each case both files come from the login folder.
    for (const char* directory : {"missing", "plain.txt", "softupdate/none/deeper"}) {
        SCOPED_TRACE(directory);
        ::unlink((target_ + "top.dat").c_str());
        ::unlink((target_ + "next.dat").c_str());
        host_ = RecordingHost{};
        auto connection = Connect("jan", "tajne");
        ASSERT_NE(connection, nullptr);
        FileTransfer transfer(settings_, credentials_, host_);
        EXPECT_TRUE(transfer.DownloadFile(connection.get(), "top.dat", target_, false, directory));
        // The flag is set even though the change of folder failed, so the second call also reads
        // from the login folder.
        EXPECT_TRUE(connection->FtpDirectoryEntered());
        EXPECT_TRUE(transfer.DownloadFile(connection.get(), "next.dat", target_, false, directory));
        EXPECT_EQ(ReadFile(target_ + "top.dat"), "from the login folder");
        EXPECT_EQ(ReadFile(target_ + "next.dat"), "also from there");
        // The failed folder change is not reported: each call records only its 915.
        EXPECT_EQ(host_.Codes(), (std::vector<int>{915, 915}));
    }
}

TEST_F(FtpDownloadTest, AnonymousLoginWhenPasswordIsMissing) {
    WriteFile(root_ + "top.txt", "anonymous can read");
    // An empty password still yields a connection, because the server lets an anonymous login read
    // the root.
    auto connection = Connect("jan", "");
    ASSERT_NE(connection, nullptr);
    FileTransfer transfer(settings_, credentials_, host_);
    // No folder argument is given, so the file is read from the login folder.
    ASSERT_TRUE(transfer.DownloadFile(connection.get(), "top.txt", target_, false));
    EXPECT_EQ(ReadFile(target_ + "top.txt"), "anonymous can read");
}

TEST_F(FtpDownloadTest, WrongLoginOrNoServerGivesNoConnection) {
    EXPECT_EQ(Connect("jan", "zle"), nullptr);
    // An empty host on the standard FTP port gives no connection either.
    EXPECT_EQ(Connection::ConnectFtp(settings_, "", 21, {}), nullptr);
}

TEST_F(FtpDownloadTest, MissingFileReports917AndKeepsTarget) {
    WriteFile(target_ + "none.dat", "old");
    auto connection = Connect("jan", "tajne");
    ASSERT_NE(connection, nullptr);
    FileTransfer transfer(settings_, credentials_, host_);
    EXPECT_FALSE(transfer.DownloadFile(connection.get(), "none.dat", target_, false, "softupdate"));
    // The missing file adds 917 after 915, with the bare file name as its text, and the old target
    // stays as it was.
    ASSERT_EQ(host_.Codes(), (std::vector<int>{915, 917}));
    EXPECT_EQ(host_.statuses[1].text, "none.dat");
    EXPECT_EQ(ReadFile(target_ + "none.dat"), "old");

    // An HTTP session is no FTP connection.
    auto session = Connection::OpenSession();
    // OpenSession gives an HTTP session. Handing it to DownloadFile with a bare name fails and
    // also records 917.
    EXPECT_FALSE(transfer.DownloadFile(session.get(), "none.dat", target_, false));
    EXPECT_EQ(host_.Codes().back(), 917);
}

// A zero-length remote file counts as a failure: the old target stays and the temp file is
// removed.
TEST_F(FtpDownloadTest, EmptyRemoteFileFailsAndKeepsTarget) {
    WriteFile(updates_ + "empty.dat", "");
    WriteFile(target_ + "empty.dat", "old");
    auto connection = Connect("jan", "tajne");
    ASSERT_NE(connection, nullptr);
    FileTransfer transfer(settings_, credentials_, host_);
    EXPECT_FALSE(
        transfer.DownloadFile(connection.get(), "empty.dat", target_, false, "softupdate"));
    EXPECT_EQ(ReadFile(target_ + "empty.dat"), "old");
    EXPECT_TRUE(TempFilesIn(settings_.tempDirectory).empty());
}

}  // namespace
}  // namespace spisotek::webupdate::transfer::test
